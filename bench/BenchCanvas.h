#pragma once

#include "BenchGui.h"
#include "BenchWindow.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "engine/midi/WidgetMidiHub.h"
#include "look/HarmoFonts.h"
#include "support/ProcessorProbe.h"
#include "widgets/BuiltInWidgetTypes.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

/** A canvas of the built-in widget types on the screen, at a size, with no widget yet, and the
    processor that feeds it, in a scratch home so that nothing touches the user's files. On screen,
    as in the window: the canvas's driver ticks only widgets that are showing. */
struct BenchCanvas
{
    BenchCanvas (int width, int height)
    {
        for (const auto* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME" })
            ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        HarmoFonts::loadEmbeddedTypefaces();

        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        context = std::make_unique<WidgetContext> (WidgetContext { processor->play().keyboardState(), []
                                                                   { return false; },
                                                                   [] (bool) {},
                                                                   [] (int)
                                                                   { return 100; },
                                                                   hub,
                                                                   processor->play().audioTap() });
        canvas = std::make_unique<WidgetCanvas> ([this] (const juce::String& type)
                                                 { return builtInWidgetTypes().make (type, *context); },
                                                 builtInWidgetTypes());
        canvas->setBounds (0, 0, width, height);
        canvas->addToDesktop (0);
        canvas->setVisible (true);
    }

    bool asApplication = actAsApplication();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile ("bench-home");
    NoMidiPorts ports;
    WidgetMidiHub hub { ports };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<WidgetContext> context;
    std::unique_ptr<WidgetCanvas> canvas;
};
