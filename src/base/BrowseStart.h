#pragma once

#include <juce_core/juce_core.h>

/** Where a file chooser starts for a remembered location (typed, stored or last chosen): the
    file itself when it still exists, else its nearest folder, else the fallback folder. A
    location that is not absolute ("~" or "/" first, as raw bytes: a malformed first character
    never counts as one) starts at the fallback. Never fails. */
juce::File browseStartFor (const juce::String& location, juce::File::SpecialLocationType fallback);
