#include "online/CrashReports.h"

// Reading the reports arrives with the crash-scan work.
namespace TonariumCrashReports
{
void scanOnce()
{
}
} // namespace TonariumCrashReports
