// The Audio recording page: takes, the grab-clip button, the clip settings and the capture sync
// offset. Everything leaves through callbacks; the recorder's state comes back through setters.
#include "options/OptionsPanel.h"

#include "look/HarmoLookAndFeel.h"
#include "options/OptionsLayout.h"
#include "options/controls/TypedOffset.h"

namespace
{
using OptionsSetup::rowLabel;

// Limits in milliseconds. They're given to the slider, and typed entries take their bounds from
// the slider, so changing them here covers both ways in.
constexpr int kCaptureSyncMinMs = -100, kCaptureSyncMaxMs = 200;
constexpr int kRecordWidth = 120, kGrabWidth = 170, kFolderButtonWidth = 90, kValueWidth = 64;

juce::String msText (int ms)
{
    return juce::String (ms) + " ms";
}
} // namespace

// Sets up the clip and sync controls. The folder buttons and the slider look up their callbacks
// when used, so the owner can assign those after this has run.
void OptionsPanel::buildCaptureControls()
{
    auto& c = pageControls;
    rowLabel (c.clipLengthLabel, "Clip length");
    rowLabel (c.formatLabel, "Format");
    rowLabel (c.saveToLabel, "Save to");
    rowLabel (c.captureSyncLabel, "Capture sync");
    c.recordStatusLabel.setJustificationType (juce::Justification::centredLeft);
    c.captureSyncHint.setText ("Delays the played synth to line up with mic / desktop capture in the recording. Leave near the estimate, or nudge until it lines up.", juce::dontSendNotification);
    c.captureSyncHint.setJustificationType (juce::Justification::topLeft);
    // With no border and no horizontal squeezing, the label wraps at its full width, which is what
    // the height measured in layoutRecording assumes.
    c.captureSyncHint.setBorderSize ({});
    c.captureSyncHint.setMinimumHorizontalScale (1.0f);

    c.changeRecordingsFolder.onClick = [this]
    {
        if (onChooseRecordingsFolder)
            onChooseRecordingsFolder();
    };
    c.revealRecordingsFolder.onClick = [this]
    {
        if (onRevealRecordingsFolder)
            onRevealRecordingsFolder();
    };

    OptionsSetup::sliderRange (c.captureSync, kCaptureSyncMinMs, kCaptureSyncMaxMs, 1.0);
    // Turning the wheel over the slider leaves the offset alone, so scrolling the page can't nudge
    // it.
    c.captureSync.setScrollWheelEnabled (false);
    // Drags and accepted typed values both end here, which keeps the readout and the callback in
    // step. Values loaded through setCaptureSync don't pass through.
    c.captureSync.onValueChange = [this]
    {
        const int ms = (int) pageControls.captureSync.getValue();
        pageControls.captureSyncValue.setText (msText (ms), juce::dontSendNotification);
        if (onCaptureSync)
            onCaptureSync (ms);
    };
    c.captureSyncValue.setText (msText (0), juce::dontSendNotification);
    c.captureSyncValue.setJustificationType (juce::Justification::centredRight);
    // A single click does nothing and a double-click opens the editor. The last argument means
    // that losing focus keeps the typed text, so clicking elsewhere also commits it.
    c.captureSyncValue.setEditable (false, true, false);
    c.captureSyncValue.setTooltip ("Double-click to type an exact offset in ms.");
    c.captureSyncValue.onTextChange = [this]
    { captureSyncTyped(); };

    // The list type is spelled out because labels, buttons and a slider have different pointer
    // types, from which the compiler couldn't deduce a common one.
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.clipLengthLabel, &c.formatLabel, &c.saveToLabel, &c.captureSyncLabel, &c.captureSyncValue, &c.captureSyncHint, &c.changeRecordingsFolder, &c.revealRecordingsFolder, &c.captureSync })
        content.addChildComponent (control);
}

// Turns the typed text into an offset, with the slider's present value and limits passed to the
// reader. The label is rewritten even when the number is unchanged, so the "ms" ending returns
// after an edit. That write sends no notification and so doesn't call this method again.
void OptionsPanel::captureSyncTyped()
{
    auto& c = pageControls;
    const int current = (int) c.captureSync.getValue();
    const int typed = TypedOffset::read (c.captureSyncValue.getText(), current, (int) c.captureSync.getMinimum(), (int) c.captureSync.getMaximum());
    c.captureSyncValue.setText (msText (typed), juce::dontSendNotification); // a bad entry snaps back
    // Setting the slider with a synchronous notification runs its handler before this returns, and
    // that handler calls onCaptureSync. Going from 40 to 55 reports 55 once; retyping 40 reports
    // nothing.
    if (typed != current)
        c.captureSync.setValue (typed, juce::sendNotificationSync);
}

// Loads an offset from outside without reporting it back through onCaptureSync. As the slider's
// handler stays silent, the readout is set by hand, and from the slider's own value so that it
// shows the limited figure: 350 reads "200 ms".
void OptionsPanel::setCaptureSync (int ms)
{
    auto& c = pageControls;
    c.captureSync.setValue (ms, juce::dontSendNotification);
    c.captureSyncValue.setText (msText ((int) c.captureSync.getValue()), juce::dontSendNotification);
}

void OptionsPanel::setCopyToClipboard (bool copy)
{
    pageControls.copyToClipboard.on = copy;
    pageControls.copyToClipboard.repaint();
}

// Takes the files of one finished clip. The saved file line gets the first file and the number of
// others, so three files pass the first and 2. The guard matters because an empty array would give
// a blank file and a count of -1.
void OptionsPanel::savedFilesArrived (const juce::Array<juce::File>& files)
{
    if (! files.isEmpty())
        setSavedFile (files.getFirst(), files.size() - 1);
    if (onShowSavedFiles)
        onShowSavedFiles (files); // an empty clip too: the window says why nothing came
}

//==============================================================================
void OptionsPanel::layoutRecording (juce::Rectangle<int>& area)
{
    auto& c = pageControls;
    CardBuilder card (area, laidOut.chromes);
    card.begin ("Capture");
    {
        const auto row = card.row (OptionsLayout::kRowHeight);
        const int y = row.getCentreY();
        // The controls in these rows are centred on y by subtracting half their height: 15 for the
        // buttons that are 30 high, 10 for the labels that are 20 high.
        put (c.recordButton, { row.getX(), y - 15, juce::jmin (kRecordWidth, row.getWidth()), 30 });
        put (c.grabClip, { row.getRight() - juce::jmin (kGrabWidth, row.getWidth()), y - 15, juce::jmin (kGrabWidth, row.getWidth()), 30 });
        // The status text takes what the two buttons leave. In a row 500 wide it starts at 132 and
        // is 198 wide, ending at 330 where the grab button begins. The width stops at 0 in a row
        // too narrow for all three.
        put (c.recordStatusLabel, { row.getX() + kRecordWidth + 12, y - 10, juce::jmax (0, row.getWidth() - kRecordWidth - 12 - kGrabWidth), 20 });
    }
    put (c.savedFileLabel, card.block (20));
    put (c.trackSummaryLabel, card.block (18));
    toggleRow (card, "Copy to clipboard when finished", "Paste into the file manager or a chat app. DAWs still need a drag.", c.copyToClipboard);
    card.end();

    card.begin ("Clip settings");
    labelledRows (card, 96, { { c.clipLengthLabel, c.clipLength, 160 }, { c.formatLabel, c.bitDepth, 160 } });
    {
        const auto row = card.row (OptionsLayout::kRowHeight);
        const int y = row.getCentreY();
        const int labelWidth = juce::jmin (96, row.getWidth());
        put (c.saveToLabel, { row.getX(), y - 10, labelWidth, 20 });
        // This row is placed from the right edge inwards, and the path gets the remainder. With a
        // row of 500, Change starts at 410, Reveal at 312, and the path runs from 96 to 300, a gap
        // of 12 before the button.
        const int change = row.getRight() - kFolderButtonWidth;
        const int reveal = change - 8 - kFolderButtonWidth;
        put (c.changeRecordingsFolder, { change, y - 15, kFolderButtonWidth, 30 });
        put (c.revealRecordingsFolder, { reveal, y - 15, kFolderButtonWidth, 30 });
        put (c.recordingsFolderLabel, { row.getX() + labelWidth, y - 10, juce::jmax (0, reveal - 12 - row.getX() - labelWidth), 20 });
    }
    card.end();

    card.begin ("Sync");
    {
        const auto row = card.row (OptionsLayout::kRowHeight);
        const int y = row.getCentreY();
        const int labelWidth = juce::jmin (96, row.getWidth());
        put (c.captureSyncLabel, { row.getX(), y - 10, labelWidth, 20 });
        put (c.captureSyncValue, { row.getRight() - kValueWidth, y - 11, kValueWidth, 22 });
        // The slider fills the space between the label and the readout, less a gap of 10: in a row
        // of 500 it runs from 96 to 426, and the readout starts at 436.
        put (c.captureSync, { row.getX() + labelWidth, y - 10, juce::jmax (0, row.getWidth() - labelWidth - kValueWidth - 10), 20 });
    }
    // The explanation wraps rather than shrinking into one line.
    const int hintWidth = juce::jmax (80, area.getWidth() - 2 * CardBuilder::kInset);
    // The height must be known before the block is taken, so the text is measured first, at the
    // area's width less both card insets. The font here has to match the one
    // applyDeviceAndCaptureColours gives the hint, or the measured height won't fit the drawn
    // text.
    put (c.captureSyncHint, card.block (juce::jmax (20, OptionsLayout::wrappedTextHeight (uiFont (12.5f, 400), c.captureSyncHint.getText(), hintWidth) + 4)));
    card.end();
}

// Gives the labels, hints and lists of several pages their theme colours and fonts. The components
// keep the colours they're given, so a theme change only reaches them when this runs again.
void OptionsPanel::applyDeviceAndCaptureColours (const Theme& theme)
{
    auto& c = pageControls;
    const auto secondary = juce::Colour (theme.textSecondary), tertiary = juce::Colour (theme.textTertiary);
    for (auto* label : { &c.inputLabel, &c.driverLabel, &c.outputLabel, &c.rateLabel, &c.bufferLabel, &c.midiOutLabel, &c.stuckNotesLabel, &c.joinLabel, &c.syncDelayLabel, &c.lessonStatus, &c.soundLabel, &c.volumeLabel, &c.subdivisionLabel })
        label->setColour (juce::Label::textColourId, secondary);
    for (auto* hint : { &c.midiHint, &c.sourcesHint })
    {
        hint->setColour (juce::Label::textColourId, tertiary);
        hint->setFont (uiFont (11.0f, 400));
    }
    c.savedFileLabel.setFont (uiFont (11.0f, 400));
    c.trackSummaryLabel.setFont (uiFont (11.0f, 400));
    c.trackSummaryLabel.setColour (juce::Label::textColourId, tertiary);
    // The label's wording picks its colour: text that begins exactly with "Saved to" gets the
    // stronger one, and anything else, an empty label included, the fainter one. Rewording that
    // message means changing this test too.
    if (c.savedFileLabel.getText().startsWith ("Saved to"))
        c.savedFileLabel.setColour (juce::Label::textColourId, secondary);
    else
        c.savedFileLabel.setColour (juce::Label::textColourId, tertiary);
    c.recordingsFolderLabel.setFont (monoFont (11.0f, 400));
    c.recordingsFolderLabel.setColour (juce::Label::textColourId, secondary);
    c.captureSyncHint.setFont (uiFont (12.5f, 400));
    c.captureSyncHint.setColour (juce::Label::textColourId, tertiary);
    c.captureSyncValue.setFont (monoFont (12.0f, 400));
    c.captureSyncValue.setColour (juce::Label::textColourId, juce::Colour (theme.textDim));
    // The three editing colours apply only while the readout's text editor is open; the text
    // colour above covers the rest of the time.
    c.captureSyncValue.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (theme.bgDeepest));
    c.captureSyncValue.setColour (juce::Label::textWhenEditingColourId, juce::Colour (theme.textPrimary));
    c.captureSyncValue.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (theme.accent));

    for (auto* list : { &c.midiInputs, &c.audioSources })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colour (theme.bgDeepest));
        list->setColour (juce::ListBox::outlineColourId, juce::Colour (theme.border));
    }
    c.lessonCode.setFont (monoFont (14.0f, 400));
    HarmoLookAndFeel::applyFieldColours (c.lessonCode, theme);
}
