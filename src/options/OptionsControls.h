#pragma once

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
    juce::Label modeLabel, styleLabel, accentLabel, savedLabel, accentHint, backdropLabel, pictureLabel, fitLabel, dimLabel, amountLabel, partnerLabel, frameRateLabel;
    GradientEditor gradientEditor;
    IconTextButton chooseButton { "Choose..." }, removeButton { "Remove" }, focusButton { "Focus mode" };
    juce::Slider dim, glowAmount;
    ToggleSwitch glow, gpu, transparent;
    juce::ComboBox partnerColour;

    // Text & notes
    juce::ComboBox interfaceFont, widgetFont;
    SegmentedControl uiSize;
    juce::Label interfaceFontLabel, widgetFontLabel, uiSizeLabel;

    // Metronome: these write the metronome's controls directly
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
