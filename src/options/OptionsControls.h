#pragma once

#include "look/FontFamilyBox.h"
#include "look/GradientEditor.h"
#include "look/IconTextButton.h"
#include "look/MiniKeyboard.h"
#include "look/SegmentedControl.h"
#include "look/ToggleSwitch.h"
#include "options/ClipDragButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Every control of the options pages, grouped by page. The panel owns one, makes each control a
    hidden child of its content and places those of the page shown. Its texts, items and ranges
    are set by the panel's constructor. */
struct OptionsControls
{
    static constexpr int kStatusItems = 7;

    // Interface
    SegmentedControl themeMode, accentStyle, fit, frameRate;
    // The ten particle styles in two rows of five; one of the two rows shows the style in force.
    SegmentedControl particleStyleRow1, particleStyleRow2;
    juce::Label modeLabel, styleLabel, accentLabel, savedLabel, accentHint, backdropLabel, pictureLabel, fitLabel, dimLabel, amountLabel, partnerLabel, frameRateLabel, particleStyleLabel, particleStyleMoreLabel;
    GradientEditor gradientEditor;
    IconTextButton chooseButton { "Choose..." }, removeButton { "Remove" }, focusButton { "Focus mode" };
    juce::Slider dim, glowAmount;
    ToggleSwitch glow, gpu, particles, transparent;
    juce::ComboBox partnerColour;

    // Text & notes
    FontFamilyBox interfaceFont, widgetFont;
    SegmentedControl uiSize;
    juce::Label interfaceFontLabel, widgetFontLabel, uiSizeLabel;

    // Devices: driver, rate and buffer act on the device manager itself
    juce::Label inputLabel, driverLabel, outputLabel, rateLabel, bufferLabel, midiOutLabel, stuckNotesLabel, midiHint, sourcesHint;
    juce::ComboBox driver, output, rate, buffer, midiOut;
    IconTextButton resetStuckNotes { "Reset stuck notes" };
    juce::ListBox midiInputs, audioSources;
    juce::Label lessonStatus, joinLabel, syncDelayLabel;
    juce::TextEditor lessonCode;
    IconTextButton joinButton { "Join" }, copyLessonLink { "Copy link" };
    juce::Slider syncDelay;

    // Metronome: these write the metronome's controls directly
    juce::Label soundLabel, volumeLabel, subdivisionLabel;
    juce::ComboBox metronomeSound, subdivision;
    juce::Slider metronomeVolume;
    ToggleSwitch accentDownbeat, clickAudible, clickInCapture, followHost, followMidiFile;

    // Lessons and detection
    ToggleSwitch startLesson, hearPartner;
    ToggleSwitch sustainPedal, holdLastChord, holdLabelOnly, fadeHeldNotes, keepBassNote;

    // Chord definitions
    MiniKeyboard captureKeyboard;

    // Audio recording
    IconTextButton recordButton { "Record" };
    juce::Label recordStatusLabel, trackSummaryLabel, recordingsFolderLabel, savedFileLabel;
    juce::ComboBox clipLength, bitDepth, inputDevice;
    ClipDragButton grabClip;
    ToggleSwitch copyToClipboard;
    juce::Label clipLengthLabel, formatLabel, saveToLabel, captureSyncLabel, captureSyncValue, captureSyncHint;
    IconTextButton changeRecordingsFolder { juce::String::fromUTF8 ("Change\xe2\x80\xa6") }, revealRecordingsFolder { "Reveal" };
    juce::Slider captureSync; // ms, -100 .. 200

    // Video
    IconTextButton videoButton { "Record video" };
    juce::Label videoStatusLabel;

    // Layout, status bar, support
    juce::Slider gutter;
    juce::Label gutterLabel, gutterReadout;
    ToggleSwitch showStatusBar;
    std::array<ToggleSwitch, kStatusItems> statusItems;
    ToggleSwitch shareUsage;
    IconTextButton reportBugButton { "Report a bug..." }, noticesButton { "Third-party notices" };
};

/** The set-up every page gives its row labels and sliders. */
namespace OptionsSetup
{
inline void rowLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
}

/** Horizontal, without a text box. */
inline void sliderRange (juce::Slider& slider, double low, double high, double step)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (low, high, step);
}
} // namespace OptionsSetup
