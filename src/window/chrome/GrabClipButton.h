#pragma once

#include "look/IconTextButton.h"

#include <functional>

/** The status bar's grab button: a click saves the last seconds of audio as clip files (the
    status bar sets `onClick`); dragging it 8 px or more writes fresh clips and offers them to
    other applications by a native file drag. [[ message_thread ]]
*/
class GrabClipButton : public IconTextButton
{
public:
    static constexpr int kDragThreshold = 8;

    GrabClipButton();

    /** Writes the clip files and returns them. */
    std::function<juce::Array<juce::File>()> getFiles;

    /** Starts the native drag of these paths; by default a drag the receiver may not move. Tests
        replace it to see what would be offered. */
    std::function<void (const juce::StringArray& paths)> startFileDrag;

    bool dragStarted = false; // the current press turned into a drag

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrabClipButton)
};
