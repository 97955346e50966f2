/*
 * Checks by pixels that the editor draws a chord name while keys are held, and none before or
 * after. Key changes go into the processor's keyboardState, a few audio blocks let the processor
 * publish them, and the dispatch loop gives the editor time to poll before the snapshot. Without
 * the blocks or the loop, a snapshot could still show the earlier state.
 */
#include "app/PlaceholderEditor.h"
#include "engine/PluginProcessor.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** Runs a few audio blocks so the processor publishes its note state. */
void runBlocks (AudioPluginAudioProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        midi.clear();
        processor.processBlock (buffer, midi);
    }
}

/** Bright pixels in the part of the window where the chord name is drawn. */
int brightPixelsInChordArea (const juce::Image& image)
{
    int bright = 0;
    // The area is 560 by 130 pixels, 72800 in all, so the 500 bright ones asked for while playing
    // are under one percent of it.
    for (int y = 170; y < 300; ++y)
        for (int x = 200; x < 760; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                ++bright;
    return bright;
}

juce::Image snapshotAfterAFewFrames (PlaceholderEditor& editor)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // the editor polls at 30 Hz
    return editor.createComponentSnapshot (editor.getLocalBounds());
}
} // namespace

TEST (PlaceholderEditor, ShowsTheChordOfTheNotesBeingPlayed)
{
    AudioPluginAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    runBlocks (processor, 2);

    PlaceholderEditor editor (processor);
    const auto silent = snapshotAfterAFewFrames (editor);

    for (int note : { 60, 64, 67 })
        processor.keyboardState.noteOn (1, note, 0.8f);
    runBlocks (processor, 4);
    const auto playing = snapshotAfterAFewFrames (editor);

    juce::PNGImageFormat png;
    auto out = TestPaths::buildFolder().getChildFile ("test-output/app/placeholder-chord.png");
    out.getParentDirectory().createDirectory();
    // A FileOutputStream appends to a file that exists, so the picture of an earlier run has to go
    // first.
    out.deleteFile();
    if (juce::FileOutputStream stream (out); stream.openedOk())
        png.writeImageToStream (playing, stream);

    EXPECT_EQ (brightPixelsInChordArea (silent), 0);
    EXPECT_GT (brightPixelsInChordArea (playing), 500);

    for (int note : { 60, 64, 67 })
        processor.keyboardState.noteOff (1, note, 0.0f);
    runBlocks (processor, 4);
    EXPECT_EQ (brightPixelsInChordArea (snapshotAfterAFewFrames (editor)), 0);

    processor.releaseResources();
}
