#include "AnalyserTestSupport.h"

#include "support/NoMidiHub.h"
#include "support/PendingWidget.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "widgets/analysis/OscilloscopeWidget.h"
#include "widgets/analysis/WaveformWidget.h"

#include <gtest/gtest.h>

namespace
{
/** The widget's own attributes as it writes them, in order. */
juce::String written (const VizWidget& widget)
{
    juce::XmlElement element ("Widget");
    widget.writeSettings (element);
    juce::StringArray pairs;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        pairs.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));
    return pairs.joinIntoString (" ");
}
} // namespace

TEST (AnalyserLayouts, ALayoutSavedWhileTheStandInStoodLoadsWholeAndSavesAgainAsItWas)
{
    struct Case
    {
        const char* type;
        const char* attributes;        // as the stand-in handed them back
        const char* themed;            // the colour setting after the application's map 0; null: none
        const char* written = nullptr; // what the widget saves, when it adds its own keys
    };
    const Case cases[] {
        { "oscilloscope", "glow=1 timeMs=20.0 trigger=1 colorMode=2", "colorMode=0" }, // a legacy flag stays where it stood
        { "oscilloscope", "timeMs=20.0 trigger=1 colorMode=2 futureKey=abc", "colorMode=0" },
        { "oscilloscope", "timeMs=30.0 trigger=0 colorMode=1 showBg=1 showGuides=1", "colorMode=0" },
        { "waveform", "speed=1.5 colorMode=4 wfSource1=3 wfSource2=4", "colorMode=0" },
        { "waveform", "speed=2.0 colorMode=0 wfSource1=2 wfSource2=0 showBg=0 showGuides=1", "colorMode=0" },
        { "vuMeter", "channel=3 fast=0 colorMap=2", "colorMap=0" },
        { "vuMeter", "channel=9 fast=1 colorMap=0 showBg=0 showGuides=1", "colorMap=0" },
        { "loudness", "mode=1", nullptr },
        { "loudness", "mode=3 showBg=1 showGuides=0 futureKey=abc", nullptr },
        { "stereometer", "glow=1 mode=0 style=0 dotMode=2", "dotMode=0" }, // as the meter layout holds it
        { "stereometer", "mode=2 style=1 dotMode=7 stereoUnipolar=1 stereoGain=3 stereoCorrBar=0 showBg=1 showGuides=0", "dotMode=0" },
        // The spectrum adds the keys the stand-in never had after those it carried.
        { "spectrum", "glow=1 autoFFT=1 fftOrder=11 scale=0 showNote=1 colorMap=1", "colorMap=0", "glow=1 autoFFT=1 fftOrder=11 scale=0 showNote=1 colorMap=1 spectrumShape=1 spectrumPeakHold=1 spectrumSlope=0.0 "
                                                                                                  "spectrumFall=2.400000095367432 highlight=0 highlightAmount=0.699999988079071" },
        { "spectrum", "autoFFT=0 fftOrder=13 scale=2 spectrumShape=0 showNote=0 spectrumPeakHold=0 spectrumSlope=-1.5 spectrumFall=1.0 "
                      "colorMap=3 highlight=2 highlightAmount=0.5 showBg=1 showGuides=0 futureKey=abc",
          "colorMap=0" },
        // The spectrogram as the meter layout holds it: its order kept while it was never sized.
        { "spectrogram", "glow=1 reassign=1 smoothAlpha=0.75 autoFft=1 fftOrder=11 tilt=3.0 colorMap=1", "colorMap=0", "glow=1 reassign=1 smoothAlpha=0.75 autoFft=1 fftOrder=11 tilt=3.0 colorMap=1 spectroOrient=0 spectroCurve=0 spectroBoost=0.0" },
        { "spectrogram", "reassign=0 smoothAlpha=0.5 autoFft=0 fftOrder=13 tilt=6.0 colorMap=4 spectroOrient=1 spectroCurve=1 spectroBoost=0.3799999952316284 "
                         "showBg=0 showGuides=1 futureKey=abc",
          "colorMap=0" },
    };
    juce::MidiKeyboardState keys;
    TapFeeder feed;
    const WidgetContext context { keys, {}, {}, {}, noMidiHub(), feed.tap };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        juce::XmlElement saved ("Widget");
        for (const auto& pair : juce::StringArray::fromTokens (c.attributes, " ", ""))
            saved.setAttribute (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));

        // The stand-in's save, then the real widget's load and save.
        PendingWidget standIn (c.type, c.type);
        standIn.readSettings (saved);
        juce::XmlElement handedBack ("Widget");
        standIn.writeSettings (handedBack);

        auto widget = builtInWidgetTypes().make (c.type, context);
        ASSERT_EQ (dynamic_cast<PendingWidget*> (widget.get()), nullptr);
        widget->readSettings (handedBack);
        EXPECT_EQ (written (*widget), c.written != nullptr ? c.written : c.attributes);

        // What the widget reads it writes with its own values, in place.
        widget->setColorTheme (0);
        if (c.themed != nullptr)
            EXPECT_TRUE (written (*widget).contains (c.themed)) << written (*widget);
        else
            EXPECT_EQ (written (*widget), c.written != nullptr ? c.written : c.attributes);
    }
}

TEST (AnalyserLayouts, ABackdropSwitchTurnedOffIsWrittenEvenWhenTheLayoutHadNone)
{
    TapFeeder feed;
    OscilloscopeWidget scope (feed.tap, GpuFx::global(), noCompare());
    scope.readSettings (juce::XmlElement ("Widget"));
    EXPECT_EQ (written (scope), "timeMs=20.0 trigger=1 colorMode=0");
    scope.backdrop.showGuides = false;
    EXPECT_EQ (written (scope), "timeMs=20.0 trigger=1 colorMode=0 showBg=1 showGuides=0");
}
