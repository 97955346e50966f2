/*
 * Tries the disk afresh at each call, nearest place first: with /music/takes/a.wav deleted but its
 * folder left, the dialog opens in /music/takes.
 */
#include "window/chrome/BrowseStart.h"

juce::File browseStartFor (const juce::String& remembered, juce::File::SpecialLocationType fallback)
{
    if (remembered.isNotEmpty() && juce::File::isAbsolutePath (remembered))
    {
        const juce::File file (remembered);
        if (file.exists())
            return file;
        if (const auto folder = file.getParentDirectory(); folder.isDirectory())
            return folder;
    }
    return juce::File::getSpecialLocation (fallback);
}
