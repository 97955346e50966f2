// The main of the benchmarks: as the application does before it makes its processor, the UI
// settings' rows are registered first, so the benches that make one read and write what it does.

#include "uisettings/UiSettingsRows.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    UiSettingsRows::registerOnce();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
