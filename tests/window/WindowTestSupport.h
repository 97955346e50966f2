#pragma once

#include "look/HarmoFonts.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

/** Base fixture of the window tests: the embedded fonts loaded, as the application does before
    any window content exists. */
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { HarmoFonts::loadEmbeddedTypefaces(); }

    /** Lets the message loop run for a while, for timers and posted calls. */
    static void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Lets the message loop run until done (true) or the timeout has passed (false). What done
        said when the loop ended is the answer: asked again, a window manager busy with the window
        in between could say otherwise. */
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }

    /** A visible top-level window standing in for the main window. */
    static std::unique_ptr<juce::Component> makeWindow (juce::Rectangle<int> bounds)
    {
        auto w = std::make_unique<juce::Component>();
        w->setBounds (bounds);
        w->addToDesktop (0);
        w->setVisible (true);
        return w;
    }
};

/** Records what a component asks to repaint, through JUCE's own cached-image hook. */
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    void clear()
    {
        everything = false;
        areas.clear();
    }

    bool everything = false;
    juce::RectangleList<int> areas;
};
