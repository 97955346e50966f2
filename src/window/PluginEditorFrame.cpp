// The frame drivers and a plain frame: frame time, layout autosave, the canvas's own tick and
// the live notes handed to every widget. The full frame loop replaces this file.

#include "canvas/FrameClock.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "window/PluginEditor.h"

void AudioPluginAudioProcessorEditor::displayRefresh()
{
    if (FrameClock::currentMode != 0)
        return;

    const double now = highResMs();
    lastDisplayRefreshMs = now;
    if (now - lastFrameMs < 58.0 / 9.0)
        return;

    const bool wasInRefresh = inDisplayRefresh;
    inDisplayRefresh = true;
    runFrame();
    inDisplayRefresh = wasInRefresh;
}

void AudioPluginAudioProcessorEditor::timerCallback()
{
    if (FrameClock::currentMode != 0 || highResMs() - lastDisplayRefreshMs >= 100.0)
        runFrame();
}

void AudioPluginAudioProcessorEditor::runFrame()
{
    const double now = highResMs();
    const double previous = lastFrameMs;
    lastFrameMs = now;
    FrameClock::frameDt = previous > 0.0 && FrameClock::currentMode != 1 ? juce::jlimit (0.001, 0.1, (now - previous) / 1000.0) : FrameClock::kStepSeconds;

    if (layoutSaveDeadline != 0 && millisecondCounter() >= layoutSaveDeadline)
    {
        layoutSaveDeadline = 0;
        canvas->saveToFile();
    }

    canvas->pushAudioFrame();

    auto sounding = processor.getActiveNotes();
    if (sounding == lastSounding)
        return;
    lastSounding = sounding;

    const auto state = makeMusicState (sounding, sounding, ++lastStamp);
    for (auto* frame : canvas->frames)
        if (frame->widget != nullptr && frame->widget->deviceId.isEmpty())
            frame->widget->setMusicState (state);
    canvas->emitEffects (state);
}
