#pragma once

#include <juce_core/juce_core.h>

/** Folders of the build and the test run. */
namespace TestPaths
{
/** Where the application, the scanner helper and "Resources" are laid out. */
juce::File appFolder();
juce::File sourceFolder();
juce::File buildFolder();

/** The plug-in scanner helper, laid out beside the application. */
juce::File scannerHelper();

/** The temporary home folder the test main made for this process (HOME and XDG_* point into it). */
juce::File homeFolder();

/** A new empty folder below the temporary home, removed with it at exit. */
juce::File freshFolder (const juce::String& name);
} // namespace TestPaths
