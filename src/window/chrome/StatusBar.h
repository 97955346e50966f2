#pragma once

#include "engine/midifile/MidiFileRequests.h"
#include "look/IconTextButton.h"
#include "window/chrome/DeviceRunning.h"
#include "window/chrome/GrabClipButton.h"
#include "window/chrome/RecordControl.h"

#include <array>
#include <functional>
#include <memory>

/** The strip along the bottom of the main window. From left to right: the record control, the
    grab button, the sustain-latch button, the MIDI light, the metronome bar, the transport bar,
    the note about the last saved file with its reveal button, and at the right end the key, which
    opens a key menu. A thin seek strip runs along the top while a MIDI file is loaded.

    It fits what the width allows, dropping optional items in a fixed order and, when the note
    still does not fit, falling back to a reduced form. It owns no engine state: the owner pushes
    values in and relays out; user actions come out through the callbacks. [[ message_thread ]]
*/
class StatusBar : public juce::Component,
                  public juce::Timer
{
public:
    static constexpr int kNoteMs = 8000;
    static constexpr int kScrubAllowance = 4; // a press this far below the seek strip still scrubs
    static constexpr int kItemCount = 7;

    enum Item : int
    {
        recordItem = 0,
        grabItem,
        sustainItem,
        midiItem,
        keyItem,
        metronomeItem,
        transportItem
    };

    StatusBar();
    ~StatusBar() override;

    //==============================================================================
    RecordControl recordControl;
    GrabClipButton grabButton;
    IconTextButton sustainButton { "Sustain" };
    IconTextButton revealButton { "Go" };
    IconTextButton audioSettingsButton { "Audio settings" };

    /** The metronome and transport bars, given by the owner with their natural width for a
        height; either may be missing. */
    std::unique_ptr<juce::Component> metronomeBar, transportBar;
    std::function<int (int height)> metronomeNaturalWidth, transportNaturalWidth;

    void setMetronomeBar (std::unique_ptr<juce::Component> bar, std::function<int (int height)> naturalWidth);
    void setTransportBar (std::unique_ptr<juce::Component> bar, std::function<int (int height)> naturalWidth);

    //==============================================================================
    std::function<void()> onRecord;
    std::function<void (RecordFormat format)> onRecordFormat;
    std::function<juce::Array<juce::File>()> onGrabClip;
    std::function<void (juce::Array<juce::File>)> onClipGrabbed;
    std::function<void (bool latched)> onSustainLatch;
    std::function<void (int keyIndex)> onKeyChosen;
    std::function<void()> onAudioSettings;

    //==============================================================================
    bool recording = false;
    RecordFormat recordFormat = RecordFormat::audio;
    bool videoAvailable = false;          // set by the takes, once they know a recorder exists
    juce::String videoContainer = ".mp4"; // the container a video take will have, set by the takes
    bool sustainLatched = false;
    bool midiActive = false;
    int clipSeconds = 15;
    int keyIndex = 0;
    int keySpelling = 0; // note-name style
    std::array<bool, kItemCount> itemShown { true, true, true, true, true, true, true };
    MidiFileRequests* player = nullptr; // the scrub strip seeks through it
    bool fileShown = false;
    DeviceRunning audioDevice = DeviceRunning::yes; // a standing note says when it does not run

    juce::Rectangle<int> scrubStrip, midiArea, keyArea, noteArea; // computed by layout
    int dividerX = -1;
    bool scrubbing = false;
    juce::String noteText, shownNote, savedFile;

    //==============================================================================
    /** "Saved to " + the path (+ " +N stems"), with the reveal button, for 8 s. An empty path
        does nothing. */
    void showSavedMessage (const juce::File& file, int extraStems);

    /** A note without a file, for 8 s. */
    void showNote (const juce::String& text);

    /** While no audio device runs, or its JACK server is away, a standing note says so, with a
        button to the audio settings; a timed note shows over it. */
    void setNoAudioDevice (DeviceRunning running);
    static constexpr const char* kNoAudioDeviceNote = "No audio device: notes show, without sound";
    static constexpr const char* kServerAwayNote = "JACK server gone: no sound"; // short, as a take crowds the bar

    /** Sets the grab button's text from clipSeconds when it changed. */
    void relabelGrab();

    // Thin writers for the owner; each relays out or repaints as needed.
    void setSustain (bool latched);
    void setNoteNames (int spelling);
    void setKeyIndex (int index);
    void setItemShown (int item, bool shown);
    /** Lights or dims the MIDI light; a change repaints only the light's area and its halo,
        and only while the light is shown. */
    void setMidiActive (bool active);

    //==============================================================================
    /** The key menu as shown: a "Key" header and "Major" and "Minor" submenus, item i + 1 for
        key i, ticked for the current key. */
    juce::PopupMenu keyMenu() const;

    /** The record-format menu as shown; video only when available. */
    juce::PopupMenu recordMenu() const;

    void showKeyMenu();
    void showRecordMenu();

    /** What the menus do with a result; the handlers hold a weak reference to the bar, so a
        result for a deleted bar or a dismissed menu (id <= 0) does nothing. */
    static std::function<void (int)> keyMenuHandler (StatusBar& bar);
    static std::function<void (int)> recordMenuHandler (StatusBar& bar);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the sustain dot takes the colour of its new surroundings
    void timerCallback() override;

    juce::Font itemFont() const;    // "MIDI in", "Key"
    juce::Font keyNameFont() const; // the key's name
    juce::Font noteFont() const;    // the saved note

private:
    void grabClicked();
    void revealClicked();
    void seekTo (float mouseX);
    bool placeSavedNote (juce::Point<int> origin, juce::Point<int> size);
    void layoutStrip (int& rowTop, int& rowHeight);
    void layoutReduced();
    int keyWidth() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StatusBar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
