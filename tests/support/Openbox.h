#pragma once

#include "support/TestWait.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

/** What xprop says of a property of a window ("-root" or "-id <id>"). */
inline juce::String windowProperty (juce::StringArray window, const char* property)
{
    juce::ChildProcess process;
    window.insert (0, "xprop");
    window.add (property);
    return process.start (window, juce::ChildProcess::wantStdOut) ? process.readAllProcessOutput() : juce::String();
}

/** Openbox on the display, with F11 as its own full-screen key, for the scope's life. */
class Openbox
{
public:
    Openbox()
    {
        config.replaceWithText ("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                "<keyboard><keybind key=\"F11\"><action name=\"ToggleFullscreen\"/></keybind></keyboard>"
                                "</openbox_config>\n");
        // A manager that went before may still hold the display until the server has seen it go,
        // and one started meanwhile gives up at once: it is started again.
        for (int attempt = 0; attempt < 3 && ! tookIt; ++attempt)
        {
            pumpMessagesUntil ([]
                               { return ! runs (checkWindow()); },
                               10000);
            started = manager.start (juce::StringArray { "openbox", "--sm-disable", "--config-file", config.getFullPathName() }, 0);
            if (! started)
                return;
            tookIt = pumpMessagesUntil ([this]
                                        { return tookTheDisplay() || ! manager.isRunning(); },
                                        30000)
                     && tookTheDisplay();
            if (! tookIt)
                manager.kill();
        }
    }

    ~Openbox()
    {
        manager.kill();
        manager.waitForProcessToFinish (10000);
        config.deleteFile();
    }

    /** What the display says of the manager, for a failure's message. */
    juce::String describe() const
    {
        return juce::String ("openbox ") + (manager.isRunning() ? "runs" : "has gone") + ", check window " + checkWindow();
    }

    testing::AssertionResult ready() const
    {
        if (! started)
            return testing::AssertionFailure() << "openbox is not installed";
        return tookIt ? testing::AssertionSuccess() : testing::AssertionFailure() << "openbox never took the display";
    }

private:
    /** The window a window manager names as its own check window on the root, if any. */
    static juce::String checkWindow()
    {
        return windowProperty ({ "-root" }, "_NET_SUPPORTING_WM_CHECK").fromFirstOccurrenceOf ("window id # ", false, false).trim();
    }

    /** Whether it took the display: it watches the root window for new windows and asks from
        then on, and names a check window of its own there. A window shown before then is placed
        as it stands, and asks reach nobody. */
    bool tookTheDisplay() const
    {
        return runs (checkWindow());
    }

    /** Whether the check window is there, as only a running manager's is. */
    static bool runs (const juce::String& check)
    {
        return check.isNotEmpty() && windowProperty ({ "-id", check }, "_NET_WM_NAME").contains ("Openbox");
    }

    juce::File config = juce::File::createTempFile ("openbox-rc.xml");
    mutable juce::ChildProcess manager;
    bool started = false, tookIt = false;
};

/** Whether this run may start a window manager on its display: every other window there would be
    managed too. */
inline bool aloneOnTheDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("TONARIUM_ALONE_ON_DISPLAY", {}).isNotEmpty();
}

/** Runs a fixture's tests under one openbox for the whole suite: it takes the display once. A
    second one started in the same run could report the display taken and still leave the first
    window shown after it unmanaged. Such tests skip themselves unless ctest runs them alone on the
    display (tonarium_add_alone_on_display_test). */
template <typename Base>
class UnderAWindowManagerOf : public Base
{
protected:
    static void SetUpTestSuite()
    {
        if (aloneOnTheDisplay())
            openbox = std::make_unique<Openbox>();
    }

    static void TearDownTestSuite() { openbox.reset(); }

    void SetUp() override
    {
        Base::SetUp();
        if (! aloneOnTheDisplay())
            GTEST_SKIP() << "starts a window manager on the display: ctest runs it alone";
        ASSERT_TRUE (openbox->ready());
    }

    inline static std::unique_ptr<Openbox> openbox;
};

using UnderAWindowManager = UnderAWindowManagerOf<testing::Test>;
