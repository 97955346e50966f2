/*
 * Replaces callbacks of an options panel in place with wrappers that note the callback's name and
 * then call what was wired before. A test wires the panel, wraps the callbacks of interest, does
 * its push and reads the list of names that fired. Each wrapper keeps a pointer to the spy, so the
 * spy must outlive the last call of a callback it watches.
 */
#pragma once

#include "options/OptionsPanel.h"

#include <functional>
#include <type_traits>

/** Counts the calls of chosen callbacks of an options panel, each still forwarding to what was
    wired before, so that a push can be shown to fire none of them. */
class OptionsCallbackSpy
{
public:
    template <typename Result, typename... Args>
    void watch (std::function<Result (Args...)>& callback, const char* name)
    {
        // The init capture copies the old function before the assignment replaces it, so the
        // wrapper calls the former target and not itself. Watching one callback twice nests two
        // wrappers, and each call then adds its name twice.
        callback = [inner = callback, name, this] (Args... args) -> Result
        {
            fired.add (name);
            if constexpr (std::is_void_v<Result>)
            {
                // An unset callback can be watched too: the call is noted and ends here, or below
                // gives a default Result, where calling an empty std::function would throw.
                if (inner)
                    inner (args...);
            }
            else
            {
                return inner ? inner (args...) : Result {};
            }
        };
    }

    /** The device, source, recording and video callbacks the window's controllers answer. */
    void watchDevicesSourcesAndTakes (OptionsPanel& p)
    {
        // A callback assigned again after this loses its wrapper and is no longer counted.
        watch (p.onAudioOutputDevice, "onAudioOutputDevice");
        watch (p.onAudioDriverType, "onAudioDriverType");
        watch (p.onInputDevice, "onInputDevice");
        watch (p.onMidiOutDevice, "onMidiOutDevice");
        watch (p.onResetStuckNotes, "onResetStuckNotes");
        watch (p.onMidiInputEnabled, "onMidiInputEnabled");
        watch (p.onMidiInputSilent, "onMidiInputSilent");
        watch (p.onAudioSourceEnabled, "onAudioSourceEnabled");
        watch (p.onAudioSourceGain, "onAudioSourceGain");
        watch (p.onAudioSourceTracks, "onAudioSourceTracks");
        watch (p.onAudioSourceMono, "onAudioSourceMono");
        watch (p.onToggleRecording, "onToggleRecording");
        watch (p.onGrabClip, "onGrabClip");
        watch (p.onShowSavedFiles, "onShowSavedFiles");
        watch (p.onClipLength, "onClipLength");
        watch (p.onRecordBitDepth, "onRecordBitDepth");
        watch (p.onCopyToClipboard, "onCopyToClipboard");
        watch (p.onChooseRecordingsFolder, "onChooseRecordingsFolder");
        watch (p.onRevealRecordingsFolder, "onRevealRecordingsFolder");
        watch (p.onCaptureSync, "onCaptureSync");
        watch (p.onToggleVideoRecording, "onToggleVideoRecording");
        watch (p.onVideoResolution, "onVideoResolution");
        watch (p.onVideoFrameRate, "onVideoFrameRate");
        watch (p.onVideoFormat, "onVideoFormat");
        watch (p.onVideoAlpha, "onVideoAlpha");
        watch (p.onVideoAlphaCodec, "onVideoAlphaCodec");
        watch (p.onVideoMaxSize, "onVideoMaxSize");
        watch (p.onVideoTargetLength, "onVideoTargetLength");
        watch (p.onChooseVideoFolder, "onChooseVideoFolder");
        watch (p.onRevealVideoFolder, "onRevealVideoFolder");
    }

    juce::StringArray fired; // names, in call order
};
