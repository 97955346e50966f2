/*
 * Copies stored settings and live engine values into the status bar, comparing before it writes so
 * that an unchanged setting costs no layout. configure applies the settings, while update runs
 * once a frame and polls the play and MIDI file services. Between frames the feed remembers the
 * last note count, the time left on the MIDI light and the painted width of the seek strip.
 */
#include "window/chrome/StatusBarFeed.h"

#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/settings/Settings.h"
#include "uisettings/UiSettings.h"
#include "window/chrome/StatusBar.h"

StatusBarFeed::StatusBarFeed (StatusBar& statusBar, PlayService& playService, MidiFileService& midiFileService)
    : bar (statusBar)
    , play (playService)
    , midiFile (midiFileService)
{
}

void StatusBarFeed::configure (const Settings& settings, int clipSeconds)
{
    const auto& s = UiSettings::of (settings);

    for (int item = 0; item < StatusBar::kItemCount; ++item)
        if (bar.itemShown[(size_t) item] != s.window.statusBarItem[(size_t) item])
            bar.setItemShown (item, s.window.statusBarItem[(size_t) item]);

    if (const bool sustain = play.sustain(); bar.sustainLatched != sustain)
        bar.setSustain (sustain);

    if (const int names = juce::jlimit (0, 2, (int) s.chords.noteNames); bar.keySpelling != names)
        bar.setNoteNames (names);

    if (bar.clipSeconds != clipSeconds)
    {
        bar.clipSeconds = clipSeconds;
        bar.relabelGrab();
    }

    // Video takes are shown as audio where they cannot be made; the stored choice stays.
    auto format = s.takes.recordFormat;
    if (format == RecordFormat::video && ! bar.videoAvailable)
        format = RecordFormat::audio;
    if (bar.recordFormat != format)
    {
        // The bar and its record control each hold a format, so both are written together or they
        // would disagree.
        bar.recordFormat = format;
        bar.recordControl.recordFormat = format;
        bar.repaint();
    }
}

void StatusBarFeed::update (double frameUnits, bool relayout)
{
    if (const bool sustain = play.sustain(); bar.sustainLatched != sustain)
        bar.setSustain (sustain);

    // The MIDI light stays lit for kMidiFlashUnits from the last frame that saw a new note.
    if (const int played = play.notesPlayed(); played != lastPlayedCount)
    {
        lastPlayedCount = played;
        // At one unit a frame the count runs 8, 7 and so on down to 1, and the light goes dark on
        // the eighth frame after the note. A new note in between starts the count again.
        midiActivityUnits = kMidiFlashUnits - frameUnits;
    }
    else if (midiActivityUnits > 0.0)
    {
        midiActivityUnits -= frameUnits;
    }
    bar.setMidiActive (midiActivityUnits > 0.0);

    if (const bool loaded = midiFile.published().loaded.load(); bar.fileShown != loaded)
    {
        bar.fileShown = loaded;
        relayout = true;
    }

    if (! bar.scrubStrip.isEmpty() && bar.player != nullptr)
    {
        const auto& shown = bar.player->published();
        const double length = shown.lengthSeconds.load();
        // A length of zero gives an empty fill instead of a division by zero. On an 800 px strip,
        // 30 s of 120 s fills 200 px, and nothing repaints until the rounded width changes.
        const double fraction = length > 0.0 ? juce::jlimit (0.0, 1.0, shown.displayPosition.load() / length) : 0.0;
        if (const int width = juce::roundToInt (bar.scrubStrip.getWidth() * fraction); width != scrubFillShown)
        {
            scrubFillShown = width;
            bar.repaint (bar.scrubStrip);
        }
    }

    if (relayout)
        bar.resized();
}
