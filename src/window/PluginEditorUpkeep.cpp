// The frame's capture and prompt upkeep: the video take's stall log, start and end, the live
// output, the recording status in the status bar and badge, the MIDI file's lead-in and tempo,
// the input notice and the launch events; and what the window adds to a bug report.

#include "window/PluginEditor.h"

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "online/TonariumAnalytics.h"
#include "window/takes/TakeMessages.h"

namespace
{
constexpr juce::int64 kStallGapMs = 100;
constexpr int kLoggedStallsPerTake = 20;
constexpr int kBadgeTicks = 120;
constexpr double kMidiFlashUnits = 9.0; // 0.15 s of frame time
constexpr int kMidiLightMargin = 4;
constexpr double kMaxLeadInSeconds = 20.0;
constexpr double kMinTempoScale = 0.25, kMaxTempoScale = 2.0;
constexpr int kFallingNotesMode = 1;

bool sameMidiDevice (const juce::MidiDeviceInfo& a, const juce::MidiDeviceInfo& b)
{
    return a.identifier.isNotEmpty() ? a.identifier == b.identifier : a.name == b.name;
}
} // namespace

//==============================================================================
void AudioPluginAudioProcessorEditor::checkVideoTakeStall (juce::int64)
{
    if (! videoTakeRunning || frameController.pump().lastWallClockMs == 0)
        return;

    const auto gap = frameController.pump().frameWallClockMs() - frameController.pump().lastWallClockMs;
    videoWorstGapMs = juce::jmax (videoWorstGapMs, gap);

    if (gap > kStallGapMs && videoStallCount++ < kLoggedStallsPerTake)
        TonariumLog::write ("Video: UI tick stalled " + juce::String (gap) + " ms mid-take.");
}

void AudioPluginAudioProcessorEditor::upkeepLiveOutput()
{
    if (standalone ? ! windowConfigureRequested : getPeer() == nullptr)
        return;

    LiveOutputKeeper::Want want;
    want.enabled = audioProcessor.prefs().values().video.syphonEnabled;
    want.alphaMode = (int) audioProcessor.prefs().values().video.syphonAlphaMode;

    auto* top = getTopLevelComponent();
    if (auto* peer = top->getPeer())
        want.nativeView = peer->getNativeHandle();
    want.cropTop = juce::jmax (0, top->getHeight() - getHeight());

    liveOutputKeeper.upkeep (audioProcessor.takes().liveOutput(), want);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::updateRecordingStatus()
{
    const bool rec = anyTakeRecording();

    if (rec != recordingShown)
    {
        recordingShown = rec;
        if (focusMode)
        {
            recordOverlay.wake();
            auto& badge = recordOverlay.badge;
            badge.recording = rec;
            badge.ticksLeft = kBadgeTicks;
            badge.setVisible (true);
            badge.repaint();
            badge.startTimer (16);
        }
    }

    if (rec != recordingTracked)
    {
        recordingTracked = rec;
        if (! rec)
            audioProcessor.takes().rebuildRecordTracksIfIdle();
        pushAudioSources();
    }

    bool relayout = false;
    auto& control = statusBar.recordControl;

    if (statusBar.recording != rec)
    {
        statusBar.recording = rec;
        relayout = true;
    }
    if (control.recording != rec)
    {
        control.recording = rec;
        control.repaint();
    }

    int format = (int) audioProcessor.prefs().values().takes.recordFormat;
    if (format == (int) RecordFormat::video && ! statusBar.videoAvailable)
        format = (int) RecordFormat::audio;
    if (statusBar.recordFormat != format)
    {
        statusBar.recordFormat = format;
        relayout = true;
    }
    if (const int clamped = juce::jlimit (0, 2, format); control.recordFormat != clamped)
    {
        control.recordFormat = clamped;
        control.repaint();
    }

    const auto nowMs = frameController.pump().millisecondCounter();
    if (rec)
    {
        if (takeStartMs == 0)
            takeStartMs = nowMs;
        if (control.recording)
            if (const int seconds = (int) ((nowMs - takeStartMs) / 1000); control.elapsedSeconds != seconds)
            {
                control.elapsedSeconds = seconds;
                control.repaint();
            }
    }
    else
    {
        takeStartMs = 0;
    }

    if (const bool sustain = audioProcessor.play().sustain(); statusBar.sustainLatched != sustain)
        statusBar.setSustain (sustain);

    if (const int seconds = (int) audioProcessor.takes().recorder().recClipSeconds; seconds != grabSecondsShown)
    {
        grabSecondsShown = seconds;
        if (statusBar.clipSeconds != seconds)
        {
            statusBar.clipSeconds = seconds;
            statusBar.relabelGrab();
            relayout = true;
        }
    }

    // The MIDI light stays lit for 9 frame units from the last frame that saw a new note.
    const auto units = frameController.pump().units();
    if (const int played = audioProcessor.play().noteState().published().notesPlayed.load(); played != lastPlayedCount)
    {
        lastPlayedCount = played;
        midiActivityUnits = kMidiFlashUnits - units;
    }
    else if (midiActivityUnits > 0.0)
    {
        midiActivityUnits -= units;
    }
    if (const bool active = midiActivityUnits > 0.0; statusBar.midiActive != active)
    {
        statusBar.midiActive = active;
        if (statusBar.itemShown[StatusBar::midiItem] && ! statusBar.midiArea.isEmpty())
            statusBar.repaint (statusBar.midiArea.expanded (kMidiLightMargin).getIntersection (statusBar.getLocalBounds()));
    }

    if (const bool loaded = audioProcessor.midiFile().published().loaded.load(); statusBar.fileShown != loaded)
    {
        statusBar.fileShown = loaded;
        relayout = true;
    }

    if (! statusBar.scrubStrip.isEmpty() && statusBar.player != nullptr)
    {
        const auto& shown = statusBar.player->published();
        const double length = shown.lengthSeconds.load();
        const double fraction = length > 0.0 ? juce::jlimit (0.0, 1.0, shown.displayPosition.load() / length) : 0.0;
        if (const int width = juce::roundToInt (statusBar.scrubStrip.getWidth() * fraction); width != scrubFillShown)
        {
            scrubFillShown = width;
            statusBar.repaint (statusBar.scrubStrip);
        }
    }

    if (relayout)
        statusBar.resized();
}

void AudioPluginAudioProcessorEditor::updatePlayerLeadIn()
{
    double leadIn = 0.0;
    if (canvas != nullptr)
        for (const auto& sibling : canvas->widgetsOfType ("pianoRoll"))
            if (sibling.widget != nullptr)
            {
                juce::XmlElement settings ("Widget");
                sibling.widget->writeSettings (settings);
                if (settings.getIntAttribute ("rollMode") == kFallingNotesMode)
                    leadIn = juce::jmax (leadIn, settings.getDoubleAttribute ("rollSpeed"));
            }

    auto& transport = audioProcessor.midiFile().transport();
    transport.countIn.store (juce::jlimit (0.0, kMaxLeadInSeconds, leadIn), std::memory_order_relaxed);

    const double bpm = audioProcessor.play().metronome().controls().bpm.load();
    if (! juce::approximatelyEqual (bpm, lastMetronomeBpm))
    {
        lastMetronomeBpm = bpm;
        const auto& shown = audioProcessor.midiFile().published();
        if (const double fileBpm = shown.startBpm.load(); shown.loaded.load() && fileBpm > 0.0)
            transport.tempoScale.store (juce::jlimit (kMinTempoScale, kMaxTempoScale, bpm / fileBpm));
    }
}

void AudioPluginAudioProcessorEditor::updateVideoTake()
{
    auto& take = audioProcessor.takes().videoTake();

    if (const bool vid = take.videoRecording.load(); vid != videoTakeRunning)
    {
        if (vid)
        {
            videoWorstGapMs = 0;
            videoStallCount = 0;
        }
        else
        {
            TonariumLog::write ("Video: UI tick during the take -- worst gap " + juce::String (videoWorstGapMs) + " ms, " + juce::String (videoStallCount) + " over 100 ms.");

            if (! take.videoErrorPending.load())
            {
                juce::String finished;
                {
                    const juce::ScopedLock guard (take.videoLock);
                    finished = take.videoFinishedFile;
                }
                if (finished.isNotEmpty())
                    announceRecording (juce::File (finished), videoTake);

                if (take.videoSizeLimitHit.exchange (false))
                    recordOverlay.showToast (TakeMessages::sizeLimitReached (audioProcessor.prefs().values().video.videoMaxSizeMB), TakeMessages::kInfoToastMs);
            }
        }
        videoTakeRunning = vid;
    }

    if (take.videoErrorPending.exchange (false))
    {
        juce::String text;
        bool toast = false;
        {
            const juce::ScopedLock guard (take.videoLock);
            text = take.videoError;
            toast = take.videoErrorExplained;
        }
        if (toast)
            recordOverlay.showToast (text, TakeMessages::kErrorToastMs);
    }
}

//==============================================================================
void AudioPluginAudioProcessorEditor::showInputSourceNotice()
{
    auto& input = audioProcessor.sources().audioInput();
    if (input.inputFallbackPending.exchange (false) && input.inputFallbackNotice.isNotEmpty())
        recordOverlay.showToast (input.inputFallbackNotice, TakeMessages::kInfoToastMs);
}

void AudioPluginAudioProcessorEditor::recordUsageEvents()
{
    if (launchTracked)
        return;
    launchTracked = true;

    juce::DynamicObject::Ptr opened = new juce::DynamicObject();
    if (! standalone)
    {
        const juce::PluginHostType host;
        const juce::String name (host.getHostDescription());
        opened->setProperty ("host", name.isNotEmpty() ? name : juce::String ("Unknown"));
    }
    TonariumAnalytics::track ("app_opened", opened);

    for (const auto& crash : TonariumCrashReports::recentCrashes())
    {
        juce::DynamicObject::Ptr crashFacts = new juce::DynamicObject();
        crashFacts->setProperty ("crash_type", crash.exception);
        crashFacts->setProperty ("in_host", crash.inHost);
        crashFacts->setProperty ("crashed_version", crash.version);
        TonariumAnalytics::track ("crash_detected", crashFacts);
    }
}

//==============================================================================
void AudioPluginAudioProcessorEditor::describeSession (BugReportFacts::Facts& facts) const
{
    facts.wrapper = AudioPluginAudioProcessor::wrapperDescription (audioProcessor.wrapperType);
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        const juce::String name (juce::PluginHostType().getHostDescription());
        facts.host = name.isNotEmpty() ? name : juce::String ("Unknown");
    }
    facts.sampleRate = audioProcessor.getSampleRate();
    facts.blockSize = audioProcessor.getBlockSize();
    facts.layout = layoutController->activeName();
    facts.editorWidth = getWidth();
    facts.editorHeight = getHeight();
    facts.sourceMode = sourceMode;

    if (audioProcessor.plugins().instrument().isPluginLoaded())
        facts.hostedPlugin = audioProcessor.plugins().instrument().getPluginName();

    auto* devices = standalone && TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
    if (devices != nullptr)
    {
        if (auto* device = devices->getCurrentAudioDevice())
        {
            facts.audioDeviceType = device->getTypeName();
            facts.audioDevice = device->getName();
        }
        else
        {
            facts.audioDevice = juce::String ("(none open)");
        }
    }

    const auto& midi = audioProcessor.prefs().values().midi;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        const auto matches = [&input] (const juce::MidiDeviceInfo& d)
        { return sameMidiDevice (d, input); };
        const bool disabled = std::any_of (midi.disabledMidiInputs.begin(), midi.disabledMidiInputs.end(), matches);
        const bool silent = std::any_of (midi.silentMidiInputs.begin(), midi.silentMidiInputs.end(), matches);
        const bool listening = devices != nullptr && ! disabled && (silent || devices->isMidiInputDeviceEnabled (input.identifier));
        facts.midiInputs.push_back ({ input.name, listening });
    }
}
