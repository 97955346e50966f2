// The options panel's chord pages in each stage of making a definition: Detection with every
// hold switch on, the definitions page idle with a list, listening, a chord caught, and the
// label editor open on a new and on a stored definition.

#include "GalleryPage.h"

#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "options/OptionsPanel.h"

namespace
{
constexpr int kChordPagesWidth = 860, kChordPagesHeight = 900;
constexpr int kChordPagesNarrowWidth = 660; // the options window's smallest width

// Uses the detector's single reading of the notes, so the chord a definition stands for follows
// from the notes alone.
ChordDefinition definitionOf (const std::vector<int>& notes)
{
    return ChordDictionary::fromReading (ChordDetector::detect (notes), notes);
}

// Sets up what the pages have in common, then runs the stage last, with the definitions page
// already showing. A stage can therefore replace anything set here, including the page, the naming
// and the list.
std::unique_ptr<OptionsPanel> chordPageIn (std::function<void (OptionsPanel&)> stage)
{
    auto panel = std::make_unique<OptionsPanel>();
    panel->fullSize = true;
    panel->setSize (kChordPagesWidth, kChordPagesHeight);
    panel->setAccent ("FF5B8CFF", 0xFF5B8CFF);
    panel->setChordNaming (0, 0);

    auto seventh = definitionOf ({ 60, 64, 67, 70 });
    // 0, 4, 7 and 10 are the distances of the notes above from 60; 16 is the third again, an
    // octave higher.
    seventh.voicing = { 0, 4, 7, 10, 16 };
    // E G C is a C major chord with its third in the bass.
    auto inverted = definitionOf ({ 64, 67, 72 });
    inverted.session = true;
    // The same notes as the first definition but with another quality and switched off, so the
    // list holds two definitions for one chord.
    auto older = definitionOf ({ 60, 64, 67, 70 });
    older.quality = ChordQuality::Dominant7Sus4;
    older.on = false;
    panel->setChordDefinitions ({ seventh, inverted, older });

    panel->showPage (OptionsNav::chordDefinitions);
    stage (*panel);
    return panel;
}

GalleryPage chordPage (const juce::String& name, std::function<void (OptionsPanel&)> stage)
{
    // The stage is captured by value because the page is built after chordPage() has returned and
    // its parameter is gone.
    return { name, kChordPagesWidth, kChordPagesHeight, [stage]() -> std::unique_ptr<juce::Component>
             { return chordPageIn (stage); } };
}
} // namespace

std::vector<GalleryPage> chordOptionsPages()
{
    return {
        chordPage ("options-chords-detection-holding", [] (OptionsPanel& p)
                   {
                       p.setDetection (true, { true, false, false, true });
                       p.showPage (OptionsNav::detection); }),
        chordPage ("options-chords-idle", [] (OptionsPanel&) {}),
        chordPage ("options-chords-listening", [] (OptionsPanel& p)
                   { p.startChordCapture(); }),
        chordPage ("options-chords-captured", [] (OptionsPanel& p)
                   {
                       // The capture has to be started before it is given notes; the listening
                       // page above stops after this first step.
                       p.startChordCapture();
                       p.setChordCapture ({ 57, 60, 64, 67, 74 }); }),
        chordPage ("options-chords-new-label", [] (OptionsPanel& p)
                   {
                       p.startChordCapture();
                       p.setChordCapture ({ 57, 60, 64, 67 });
                       // Comes after the capture, so that the editor opens for the chord just
                       // caught.
                       p.chordPages().addLabel(); }),
        chordPage ("options-chords-editing", [] (OptionsPanel& p)
                   {
                       p.setChordNaming (1, 0);
                       p.chordPages().editRow (1); }),
        chordPage ("options-chords-empty", [] (OptionsPanel& p)
                   { p.setChordDefinitions ({}); }),
        // The options window at its smallest, with definitions whose texts outgrow their column.
        { "options-chords-narrow", kChordPagesNarrowWidth, kChordPagesHeight, []() -> std::unique_ptr<juce::Component>
          {
              auto panel = chordPageIn ([] (OptionsPanel&) {});
              // Shrinks a panel already laid out at 860 px, then swaps the three usual definitions
              // for longer ones.
              panel->setSize (kChordPagesNarrowWidth, kChordPagesHeight);
              auto ninth = definitionOf ({ 55, 60, 65, 67, 70, 74 });
              // C E G B D F# A, seven different notes, makes for a long text.
              auto eleventh = definitionOf ({ 48, 52, 55, 59, 62, 66, 69 });
              // E Bb C D# G# reads as a C7 with #9 and b13 over its third; slash is set on the
              // definition because the bass isn't the root.
              auto altered = definitionOf ({ 64, 70, 72, 75, 80 });
              altered.slash = true;
              panel->setChordDefinitions ({ ninth, eleventh, altered, definitionOf ({ 60, 65, 67 }) });
              return panel;
          } },
    };
}
