#include "base/BrowseStart.h"

juce::File browseStartFor (const juce::String& location, juce::File::SpecialLocationType fallback)
{
    // The raw first byte, not the decoded character: a stray continuation byte such as 0xAF
    // decodes leniently into '/' and would pass for an absolute path.
    const char first = *location.toRawUTF8();
    if (first != '~' && first != '/')
        return juce::File::getSpecialLocation (fallback);

    const juce::File f (location);
    if (! f.getFullPathName().startsWithChar ('/')) // "~nobody/x" names no home and stays relative
        return juce::File::getSpecialLocation (fallback);
    if (f.existsAsFile())
        return f;
    // A missing file or a folder: the folder its path names it in.
    if (const auto parent = f.getParentDirectory(); parent.isDirectory())
        return parent;
    return juce::File::getSpecialLocation (fallback);
}
