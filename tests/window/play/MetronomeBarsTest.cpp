/*
 * Checks that two metronome bars on one metronome stay in step and repaint only when there is
 * something new to show. An edit or a click goes into one bar, an audio block publishes the
 * metronome's state, and a timer tick lets each bar pick it up. The tests run blocks and ticks by
 * hand, in that order, and compare repaint counts and rendered pictures.
 */
#include "widgets/timeline/MetronomeBar.h"

#include "EditorTestSupport.h"

#include "engine/PluginProcessor.h"
#include "engine/services/PlayService.h"
#include "support/RepaintCounter.h"
#include "support/TestMouse.h"

namespace
{
/** Two bars on the processor's one metronome, with its blocks run by hand. */
class MetronomeBarsTest : public EditorTest
{
protected:
    static constexpr int kBlock = 256;

    void SetUp() override
    {
        EditorTest::SetUp();
        processor.setPlayConfigDetails (0, 2, 48000.0, kBlock);
        processor.prepareToPlay (48000.0, kBlock);
        // Both bars get the same size, since the pictures are compared pixel by pixel and the
        // mouse positions come from the cell bounds.
        for (auto* bar : { &first, &second })
        {
            bar->setBounds (0, 0, 420, 40);
            bar->setVisible (true);
        }
    }

    void TearDown() override
    {
        processor.releaseResources();
        EditorTest::TearDown();
    }

    void block()
    {
        // Silence and no MIDI are enough: the block is run for the metronome state it publishes.
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void tick()
    {
        // Called directly, so a test decides when the bars look for news and needs no running
        // timer.
        first.timerCallback();
        second.timerCallback();
    }

    static juce::Image picture (MetronomeBar& bar)
    {
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
        return image;
    }

    static bool samePicture (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Declared before the bars, which are built on its metronome, and so destroyed after them.
    AudioPluginAudioProcessor processor;
    MetronomeBar first { processor.play().metronome() }, second { processor.play().metronome() };
};
} // namespace

TEST_F (MetronomeBarsTest, AnEditInOneShowsInBothAfterABlockAndATick)
{
    block();
    tick();
    const auto before = picture (second);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    const auto at = first.cellBounds (MetronomeBar::Cell::tempo).getCentre().toFloat();
    first.mouseWheelMove (mouseEventOn (first, at, {}, at), wheel);
    EXPECT_DOUBLE_EQ (processor.play().meter().bpm, 121.0);

    // Counted from after the edit, so a repaint made by the wheel handler itself is left out.
    RepaintCounter firstRepaints (first), secondRepaints (second);
    tick();
    EXPECT_EQ (secondRepaints.count(), 0) << "nothing published yet";
    EXPECT_TRUE (samePicture (picture (second), before));

    block();
    tick();
    EXPECT_EQ (firstRepaints.count(), 1);
    EXPECT_EQ (secondRepaints.count(), 1);
    EXPECT_FALSE (samePicture (picture (second), before));
    EXPECT_TRUE (samePicture (picture (first), picture (second)));
}

TEST_F (MetronomeBarsTest, IdleBarsRepaintNothingWhileTheProcessorRuns)
{
    block();
    tick();
    RepaintCounter firstRepaints (first), secondRepaints (second);
    for (int i = 0; i < 50; ++i)
    {
        block();
        tick();
    }
    EXPECT_EQ (firstRepaints.count(), 0);
    EXPECT_EQ (secondRepaints.count(), 0);

    // Started from one bar, both follow the beat.
    const auto run = first.cellBounds (MetronomeBar::Cell::run).getCentre().toFloat();
    first.mouseDown (mouseEventOn (first, run, juce::ModifierKeys::leftButtonModifier, run));
    first.mouseUp (mouseEventOn (first, run, {}, run));
    const int repaintsAtStart = firstRepaints.count();
    block();
    tick();
    EXPECT_GT (firstRepaints.count(), repaintsAtStart);
    // The second bar was not clicked, so its one repaint comes from the tick. The first is
    // compared with its count after the click, as the click may repaint it too.
    EXPECT_EQ (secondRepaints.count(), 1);
}
