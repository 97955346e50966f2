#include <juce_core/juce_core.h>

// The plug-in scanner helper. Until scanning arrives it accepts no work and exits at once.
int main (int, char**)
{
    return 0;
}
