#pragma once

#include <juce_core/juce_core.h>

/** Where a file dialog opens for a remembered path: the remembered file or folder when it still
    exists, else its parent folder when that exists, else the fallback location. A path that is
    empty or not absolute (a damaged preference) counts as none. [[ message_thread ]] */
juce::File browseStartFor (const juce::String& remembered, juce::File::SpecialLocationType fallback);
