/*
 * Replaces std::function callback members with recorders that append a readable text of each call
 * to one shared list. The constructor taking a panel, or watchDevicesSourcesAndTakes, hands
 * members to spyOn, which wraps each in a lambda. When the panel calls one, the text overloads
 * turn the arguments into strings and the result lands in calls, which names and joined then read.
 * The lambdas hold a bare pointer to the spy, so it must stay at one address and outlive the last
 * call made through a member it replaced.
 */
#pragma once

#include "options/OptionsPanel.h"

#include <string>
#include <type_traits>
#include <vector>

/** Records the callbacks an options panel makes, by name and arguments, e.g. "onThemeMode(1)".
    Made on a panel it attaches to all of the panel's callback members. */
class OptionsSpy
{
public:
    /** What a spied callback does with what was wired to it before. A panel tested alone drops
        it, so that spies made one after another never call one that has gone; a panel wired to
        the window's controllers keeps calling it, so that a spy changes no behaviour. */
    enum class Earlier
    {
        dropped,
        stillCalled
    };

    explicit OptionsSpy (Earlier earlierIn)
        : earlier (earlierIn)
    {
    }

    // Delegates first, so that earlier is already set when the first spyOn reads it.
    explicit OptionsSpy (OptionsPanel& panel, Earlier earlierIn = Earlier::dropped)
        : OptionsSpy (earlierIn)
    {
        // The names are literals typed beside the members, so renaming a member leaves the
        // recorded text as it was until the literal is changed too.
        spyOn (panel.onHostLesson, "onHostLesson");
        spyOn (panel.onJoinLesson, "onJoinLesson");
        spyOn (panel.onCopyLessonLink, "onCopyLessonLink");
        spyOn (panel.onLessonDelay, "onLessonDelay");
        spyOn (panel.onHearLessonPartner, "onHearLessonPartner");
        spyOn (panel.onLessonPartnerColour, "onLessonPartnerColour");
        spyOn (panel.onThemeMode, "onThemeMode");
        spyOn (panel.onAccentColour, "onAccentColour");
        spyOn (panel.onCanvasBackgroundColour, "onCanvasBackgroundColour");
        spyOn (panel.onTransparentBackground, "onTransparentBackground");
        spyOn (panel.onLeaveEditMode, "onLeaveEditMode");
        spyOn (panel.onResetStuckNotes, "onResetStuckNotes");
        spyOn (panel.onMidiInputEnabled, "onMidiInputEnabled");
        // This and the next are queries: what a dropped one gives back is the default value of its
        // return type, and asking it is recorded like any other call.
        spyOn (panel.isMidiInputEnabled, "isMidiInputEnabled");
        spyOn (panel.isMidiInputSilent, "isMidiInputSilent");
        spyOn (panel.onMidiInputSilent, "onMidiInputSilent");
        spyOn (panel.onLiveOutputEnabled, "onLiveOutputEnabled");
        spyOn (panel.onLiveOutputAlphaMode, "onLiveOutputAlphaMode");
        spyOn (panel.onBackdropPicture, "onBackdropPicture");
        spyOn (panel.onBackdropFit, "onBackdropFit");
        spyOn (panel.onBackdropDim, "onBackdropDim");
        spyOn (panel.onSavedAccentsChanged, "onSavedAccentsChanged");
        spyOn (panel.onAccentPaint, "onAccentPaint");
        spyOn (panel.onSavedGradientsChanged, "onSavedGradientsChanged");
        spyOn (panel.onGlowEnabled, "onGlowEnabled");
        spyOn (panel.onGlowAmount, "onGlowAmount");
        spyOn (panel.onGpuEffects, "onGpuEffects");
        spyOn (panel.onParticlesEnabled, "onParticlesEnabled");
        spyOn (panel.onFrameRate, "onFrameRate");
        spyOn (panel.onParticleStyle, "onParticleStyle");
        spyOn (panel.onMeterColourMap, "onMeterColourMap");
        spyOn (panel.onInterfaceFont, "onInterfaceFont");
        spyOn (panel.onMidiOutDevice, "onMidiOutDevice");
        spyOn (panel.onAudioSourceEnabled, "onAudioSourceEnabled");
        spyOn (panel.onAudioSourceGain, "onAudioSourceGain");
        spyOn (panel.onAudioSourceTracks, "onAudioSourceTracks");
        spyOn (panel.onAudioSourceMono, "onAudioSourceMono");
        spyOn (panel.onInputDevice, "onInputDevice");
        spyOn (panel.onAudioOutputDevice, "onAudioOutputDevice");
        spyOn (panel.onAudioDriverType, "onAudioDriverType");
        spyOn (panel.onSustainPedal, "onSustainPedal");
        spyOn (panel.onHoldLastChord, "onHoldLastChord");
        spyOn (panel.onHoldLabelOnly, "onHoldLabelOnly");
        spyOn (panel.onFadeHeldNotes, "onFadeHeldNotes");
        spyOn (panel.onKeepBassNote, "onKeepBassNote");
        spyOn (panel.onChordDefinitionsChanged, "onChordDefinitionsChanged");
        spyOn (panel.onChordCaptureActive, "onChordCaptureActive");
        spyOn (panel.onStatusBarVisible, "onStatusBarVisible");
        spyOn (panel.onStatusBarItem, "onStatusBarItem");
        spyOn (panel.onWidgetFont, "onWidgetFont");
        spyOn (panel.onFollowMidiFileTempo, "onFollowMidiFileTempo");
        spyOn (panel.onNoteNames, "onNoteNames");
        spyOn (panel.onUiSize, "onUiSize");
        spyOn (panel.onCanvasGutter, "onCanvasGutter");
        spyOn (panel.onToggleRecording, "onToggleRecording");
        spyOn (panel.onGrabClip, "onGrabClip");
        spyOn (panel.onShowSavedFiles, "onShowSavedFiles");
        spyOn (panel.onClipLength, "onClipLength");
        spyOn (panel.onRecordBitDepth, "onRecordBitDepth");
        spyOn (panel.onCopyToClipboard, "onCopyToClipboard");
        spyOn (panel.onChooseRecordingsFolder, "onChooseRecordingsFolder");
        spyOn (panel.onRevealRecordingsFolder, "onRevealRecordingsFolder");
        spyOn (panel.onToggleVideoRecording, "onToggleVideoRecording");
        spyOn (panel.onVideoResolution, "onVideoResolution");
        spyOn (panel.onVideoFrameRate, "onVideoFrameRate");
        spyOn (panel.onVideoFormat, "onVideoFormat");
        spyOn (panel.onVideoAlpha, "onVideoAlpha");
        spyOn (panel.onVideoAlphaCodec, "onVideoAlphaCodec");
        spyOn (panel.onVideoMaxSize, "onVideoMaxSize");
        spyOn (panel.onVideoTargetLength, "onVideoTargetLength");
        spyOn (panel.onChooseVideoFolder, "onChooseVideoFolder");
        spyOn (panel.onRevealVideoFolder, "onRevealVideoFolder");
        spyOn (panel.onCaptureSync, "onCaptureSync");
        spyOn (panel.onCheckForUpdates, "onCheckForUpdates");
        spyOn (panel.onReportBug, "onReportBug");
        spyOn (panel.onShareUsageData, "onShareUsageData");
        spyOn (panel.onCloseRequested, "onCloseRequested");
    }

    /** Only the device, source, recording and video callbacks, which the window's controllers
        answer; not the queries that a push may ask. */
    void watchDevicesSourcesAndTakes (OptionsPanel& p)
    {
        // Uses the mode chosen at construction. A spy made with Earlier::dropped would cut the
        // controllers off here, and a member already spied on would, with Earlier::stillCalled, be
        // recorded twice per call.
        spyOn (p.onAudioOutputDevice, "onAudioOutputDevice");
        spyOn (p.onAudioDriverType, "onAudioDriverType");
        spyOn (p.onInputDevice, "onInputDevice");
        spyOn (p.onMidiOutDevice, "onMidiOutDevice");
        spyOn (p.onResetStuckNotes, "onResetStuckNotes");
        spyOn (p.onMidiInputEnabled, "onMidiInputEnabled");
        spyOn (p.onMidiInputSilent, "onMidiInputSilent");
        spyOn (p.onAudioSourceEnabled, "onAudioSourceEnabled");
        spyOn (p.onAudioSourceGain, "onAudioSourceGain");
        spyOn (p.onAudioSourceTracks, "onAudioSourceTracks");
        spyOn (p.onAudioSourceMono, "onAudioSourceMono");
        spyOn (p.onToggleRecording, "onToggleRecording");
        spyOn (p.onGrabClip, "onGrabClip");
        spyOn (p.onShowSavedFiles, "onShowSavedFiles");
        spyOn (p.onClipLength, "onClipLength");
        spyOn (p.onRecordBitDepth, "onRecordBitDepth");
        spyOn (p.onCopyToClipboard, "onCopyToClipboard");
        spyOn (p.onChooseRecordingsFolder, "onChooseRecordingsFolder");
        spyOn (p.onRevealRecordingsFolder, "onRevealRecordingsFolder");
        spyOn (p.onCaptureSync, "onCaptureSync");
        spyOn (p.onToggleVideoRecording, "onToggleVideoRecording");
        spyOn (p.onVideoResolution, "onVideoResolution");
        spyOn (p.onVideoFrameRate, "onVideoFrameRate");
        spyOn (p.onVideoFormat, "onVideoFormat");
        spyOn (p.onVideoAlpha, "onVideoAlpha");
        spyOn (p.onVideoAlphaCodec, "onVideoAlphaCodec");
        spyOn (p.onVideoMaxSize, "onVideoMaxSize");
        spyOn (p.onVideoTargetLength, "onVideoTargetLength");
        spyOn (p.onChooseVideoFolder, "onChooseVideoFolder");
        spyOn (p.onRevealVideoFolder, "onRevealVideoFolder");
    }

    /** The names of the calls recorded so far, in call order. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        // Cuts at the first bracket, which spyOn puts right after the name, so "onThemeMode(1)"
        // gives "onThemeMode" whatever brackets the arguments hold.
        for (const auto& call : calls)
            result.push_back (call.substr (0, call.find ('(')));
        return result;
    }

    /** The calls recorded so far, one text, for a failure's message. */
    std::string joined() const
    {
        std::string s;
        for (const auto& call : calls)
            s += (s.empty() ? "" : ", ") + call;
        return s;
    }

    // Grows until the test clears it. No lock guards it, so the spied callbacks must all run on
    // the thread that reads it.
    std::vector<std::string> calls;
    // Counts spyOn calls, so a member spied on twice counts twice.
    int attached = 0; // callback members attached
    const Earlier earlier;

    // A string literal would land here, since pointer to bool is a standard conversion and beats
    // the juce::String constructor.
    static std::string text (bool v) { return v ? "true" : "false"; }
    static std::string text (int v) { return std::to_string (v); }
    // Hex without leading zeros: 0xFF3366CC gives "FF3366CC", but 0x00FF0000 gives "FF0000".
    static std::string text (juce::uint32 v) { return juce::String::toHexString ((juce::int64) v).toUpperCase().toStdString(); }
    // Rounded to two decimals, so 0.5 reads "0.50" and changes smaller than that may not show.
    static std::string text (float v) { return juce::String (v, 2).toStdString(); }
    // The quotes keep an empty string visible, as ''.
    static std::string text (const juce::String& v) { return "'" + v.toStdString() + "'"; }
    static std::string text (const AccentPaint& v) { return v.toString().toStdString(); }
    // The identifier rather than the name, as two devices may share a name.
    static std::string text (const juce::MidiDeviceInfo& v) { return v.identifier.toStdString(); }
    // Just the number of files: which ones they were is not recorded.
    static std::string text (const juce::Array<juce::File>& v) { return std::to_string (v.size()) + " files"; }
    static std::string text (const std::vector<ChordDefinition>& v) { return std::to_string (v.size()) + " definitions"; }
    static std::string text (const std::vector<SavedGradient>& v)
    {
        std::string s = "[";
        for (const auto& g : v)
            s += (s.size() > 1 ? "," : "") + g.name.toStdString();
        return s + "]";
    }
    // Entries use the juce::uint32 overload, so 0xFF0000 and 0xFF00 give "[FF0000,FF00]", and an
    // empty list gives "[]".
    static std::string text (const std::vector<juce::uint32>& v)
    {
        std::string s = "[";
        // A length of 1 means that s holds just the opening bracket, so the first entry gets no
        // comma.
        for (const auto c : v)
            s += (s.size() > 1 ? "," : "") + text (c);
        return s + "]";
    }

    /** Spies on one more callback member, by this name. */
    template <typename R, typename... Args>
    void spyOn (std::function<R (Args...)>& callback, const char* name)
    {
        ++attached;
        // Copied out before the member is overwritten below. With Earlier::dropped it is an empty
        // function, which the lambda tests for before calling.
        auto inner = earlier == Earlier::stillCalled ? callback : nullptr;
        // Arguments are taken with the callback's own types, so a reference parameter reaches the
        // earlier callback as the same object.
        callback = [this, name, inner] (Args... args) -> R
        {
            std::string call = std::string (name) + "(";
            // The fold below visits the arguments from left to right, and first keeps the comma
            // off the leading one: 1 and true give "name(1,true)", no arguments "name()".
            bool first = true;
            ((call += (first ? "" : ",") + text (args), first = false), ...);
            // Recorded before the earlier callback runs, so calls that it sets off come later in
            // the list than their cause.
            calls.push_back (call + ")");

            if constexpr (std::is_void_v<R>)
            {
                if (inner)
                    inner (args...);
            }
            else
            {
                // With nothing to ask, the caller gets a value-initialised R: false for a bool, 0
                // for a number. R therefore has to be default constructible.
                return inner ? inner (args...) : R {};
            }
        };
    }
};
