#pragma once

#include "HandClocks.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "look/LookContext.h"
#include "music/ChordDictionary.h"
#include "support/CapturedLog.h"
#include "support/ProcessorProbe.h"
#include "support/ScopedWrapperType.h"
#include "support/TestPaths.h"
#include "window/PluginEditor.h"

#include <memory>

/** A document window drawing its own title bar (there is no window manager here), which can
    play a window manager that moves or resizes a window whenever its native peer is rebuilt. */
class EditorTestWindow : public juce::DocumentWindow
{
public:
    EditorTestWindow()
        : juce::DocumentWindow ("Tonarium", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (false);
    }

    using juce::DocumentWindow::addToDesktop;

    void addToDesktop (int desktopFlags, void* native) override
    {
        juce::DocumentWindow::addToDesktop (desktopFlags, native);
        ++peersBuilt;
        if (shiftOnRebuild != juce::Rectangle<int>())
            setBounds (getX() + shiftOnRebuild.getX(), getY() + shiftOnRebuild.getY(), getWidth() + shiftOnRebuild.getWidth(), getHeight() + shiftOnRebuild.getHeight());
    }

    void closeButtonPressed() override {}

    /** As the application's shell window does: the display may give the window itself the focus
        (nothing inside focused yet), and keys must still reach the editor. */
    void focusGained (FocusChangeType) override
    {
        if (auto* content = getContentComponent(); content != nullptr && content->isShowing())
            content->grabKeyboardFocus();
    }

    int peersBuilt = 0;
    juce::Rectangle<int> shiftOnRebuild; // position and size change per rebuild; empty = none
};

/** An editor on hand-set clocks, frames run only by the test, optionally inside a document
    window on the desktop. The millisecond counter is a value of its own: the shortcut tests set
    it to the moment of each key press. */
class EditorWindowFixture : public WindowTest, protected HandClocks
{
protected:
    EditorWindowFixture()
        : HandClocks (CounterMode::ownValue)
    {
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
    }

    void TearDown() override
    {
        close();
        AppPaths::appDataFolder().deleteRecursively();
    }

    void open (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        close();
        ScopedWrapperType wrapper (type);
        processor = std::make_unique<AudioPluginAudioProcessor>();
        ProcessorProbe::noteState (*processor).prepare();
        editor = std::make_unique<AudioPluginAudioProcessorEditor> (*processor, *processor);
        editor->stopTimer(); // frames run only when a test calls them
        editor->look().context().setFramePace (LookContext::FramePace::fixedStep);
        drive (editor->frame().pump());
    }

    /** Puts the editor into a document window on the desktop, sized to fit it. */
    void putInWindow()
    {
        window = std::make_unique<EditorTestWindow>();
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (60, 40);
        window->addToDesktop();
        window->setVisible (true);
    }

    void close()
    {
        // Out of the window first: a standalone editor leaving a window shows the quit panel.
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
        processor.reset();
    }

    void frame()
    {
        tick();
        editor->runFrame();
    }

    void frames (int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<EditorTestWindow> window;
    // The log opens before the capture, or the processor's start would replace the capture.
    bool logOpen = []
    {
        TonariumLog::initialise();
        return true;
    }();
    CapturedLog log;
};
