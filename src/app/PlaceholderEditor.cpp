/*
 * Polls the processor on a timer and draws what it found. Each tick compares the block counter and
 * the sounding notes with the last ones, works out the music state when the notes changed, and
 * repaints when the notes or the audio flag did. Painting reads those stored results, so it does
 * no chord analysis of its own.
 */
#include "app/PlaceholderEditor.h"

#include "engine/PluginProcessor.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"

namespace
{
constexpr int kPollHz = 30;
constexpr int kOctaveOfMiddleC = 4;
} // namespace

PlaceholderEditor::PlaceholderEditor (AudioPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
{
    ChordDictionary::setDefinitions (processor.settings.chords.chordDefinitions);
    setSize (960, 600);
    startTimerHz (kPollHz);
}

PlaceholderEditor::~PlaceholderEditor()
{
    // Stops the ticks before the members they use are destroyed.
    stopTimer();
}

void PlaceholderEditor::timerCallback()
{
    const int blocks = processor.blocksProcessed.load (std::memory_order_relaxed);
    // A counter that moved since the last tick means audio runs: 120 then 123 is flowing, 123
    // twice is not.
    const bool flowing = blocks != lastBlocks;
    lastBlocks = blocks;

    auto sounding = processor.getActiveNotes();
    // Settled before the move below, since sounding cannot be relied on afterwards and the repaint
    // test still needs the answer.
    const bool notesChanged = sounding != notes;

    if (notesChanged)
    {
        notes = std::move (sounding);
        makeMusicState (state, notes, notes, 0);
    }

    if (notesChanged || flowing != audioFlowing)
    {
        audioFlowing = flowing;
        repaint();
    }
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    // At 960 by 600 this leaves 912 by 552, and each removeFromTop takes the next strip down.
    auto area = getLocalBounds().reduced (24);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    g.drawText ("Tonarium", area.removeFromTop (60), juce::Justification::centredLeft);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (18.0f));
    g.drawText (audioFlowing ? "Audio is running." : "No audio device is running.",
                area.removeFromTop (30),
                juce::Justification::centredLeft);

    if (notes.empty())
    {
        g.drawText ("Play a few notes: enable your MIDI keyboard under Options, Audio/MIDI Settings.",
                    area.removeFromTop (30),
                    juce::Justification::centredLeft);
        return;
    }

    const int style = NoteNames::clampStyle ((int) processor.settings.chords.noteNames);
    juce::StringArray names;
    for (auto note : notes)
        names.add (NoteNames::midiNoteInKey (note, kOctaveOfMiddleC, style, processor.settings.chords.globalKeyIndex));

    area.removeFromTop (40);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (96.0f, juce::Font::bold));
    g.drawText (state.chord.name, area.removeFromTop (130), juce::Justification::centred);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (24.0f));
    g.drawText (names.joinIntoString ("  "), area.removeFromTop (40), juce::Justification::centred);
}
