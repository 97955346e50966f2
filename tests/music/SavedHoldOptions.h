#pragma once

#include "music/BassKeep.h"
#include "music/ChordHold.h"

/** Keeps the process-wide chord hold and bass keep options as they were at construction and
    puts them back on destruction, so that a test may change them freely. */
class SavedHoldOptions
{
public:
    SavedHoldOptions() = default;

    ~SavedHoldOptions()
    {
        ChordHold::gEnabled = hold;
        ChordHold::gLabelOnly = labelOnly;
        ChordHold::gFadeHeld = fadeHeld;
        ChordHold::gScopeGen = scopeGen;
        BassKeep::gEnabled = keep;
    }

private:
    bool hold = ChordHold::gEnabled;
    bool labelOnly = ChordHold::gLabelOnly;
    bool fadeHeld = ChordHold::gFadeHeld;
    int scopeGen = ChordHold::gScopeGen;
    bool keep = BassKeep::gEnabled;

    SavedHoldOptions (const SavedHoldOptions&) = delete;
    SavedHoldOptions& operator= (const SavedHoldOptions&) = delete;
};
