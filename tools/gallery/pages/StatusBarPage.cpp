// The status bar at three widths: everything with a loaded file and a take running, a middle
// width that drops optional items around a shortened saved-file note, and a narrow bar in the
// reduced form.

#include "GalleryPage.h"

#include "engine/midifile/MidiFilePlayer.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "window/chrome/StatusBar.h"

namespace
{
// Puts three status bars into fixed states, with no real playback or recording behind them. The
// constructor fills a made-up published file state, which the wide bar reaches through a
// transport, and sets the other bars directly. The widths given in resized then decide how much
// each bar can show.
class StatusBars final : public juce::Component
{
public:
    StatusBars()
    {
        shownFile.lengthSeconds = 184.0;
        shownFile.displayPosition = 61.0;
        // The bars are 20 seconds apart, so the position of 61 lies just after the third entry, at
        // 60.
        shownFile.barTimes = std::make_shared<const std::vector<float>> (std::vector<float> { 20.0f, 40.0f, 60.0f, 80.0f, 100.0f, 120.0f, 140.0f, 160.0f });

        for (auto* bar : { &wide, &middle, &narrow })
        {
            bar->keyIndex = 19; // G minor
            addAndMakeVisible (bar);
        }
        wide.player = &transport;
        wide.fileShown = true;
        wide.recording = true;
        // The recording state is set on the bar and again on its record control, and both have to
        // agree; the same goes for recordFormat on the middle bar.
        wide.recordControl.recording = true;
        wide.recordControl.elapsedSeconds = 42;
        wide.setMidiActive (true);
        wide.setSustain (true);

        // A juce::File merely holds a path, so no such file has to exist. The path is long so that
        // the message has to be shortened.
        const juce::File take ("/home/teacher/Music/Tonarium/Recordings/2026-12-13 Lesson with Anna/take-07 (chorus).wav");
        middle.showSavedMessage (take, 2);
        middle.recordFormat = RecordFormat::midi;
        middle.recordControl.recordFormat = RecordFormat::midi;
        narrow.showSavedMessage (take, 0);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
        const char* captions[] = { "1400 px: recording, MIDI in lit, sustain latched, a loaded file",
                                   "900 px: a saved take with stems, shortened from the front",
                                   "560 px: the reduced form" };
        // Captions start at 14 and the bars at 36, both in steps of 90, so each caption stays 22
        // above its bar.
        for (int i = 0; i < 3; ++i)
            g.drawText (captions[i], 20, 14 + i * 90, 900, 16, juce::Justification::centredLeft);
    }

    void resized() override
    {
        wide.setBounds (20, 36, 1400, 40);
        middle.setBounds (20, 126, 900, 40);
        narrow.setBounds (20, 216, 560, 40);
    }

private:
    // The transport is built on this object and the wide bar points at the transport, so the
    // declaration order keeps each alive longer than its user.
    MidiFilePlayer::Published shownFile;
    MidiFilePlayer::Transport transport { shownFile };
    StatusBar wide, middle, narrow;
};
} // namespace

GalleryPage statusBarPage()
{
    return { "status-bar", 1440, 280, []
             { return std::make_unique<StatusBars>(); } };
}
