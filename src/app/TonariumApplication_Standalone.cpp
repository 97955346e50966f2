// The standalone application: its own shell around the processor and its window, in place of
// JUCE's stock one, which scans every audio device type twice before the window can show.
#include "app/FirstFrameMarker.h"
#include "app/QuitOnTerminate.h"
#include "app/QuitRetry.h"
#include "app/ShellWindow.h"
#include "app/StandaloneShell.h"
#include "base/BrokenPipe.h"
#include "base/DelayedCall.h"
#include "base/TonariumLog.h"
#include "look/HarmoFonts.h"
#include "look/HarmoLookAndFeel.h"
#include "platform/DisplayRate.h"
#include "platform/X11Library.h"
#include "window/layout/BuiltInLayouts.h"

namespace
{
constexpr int kInstrumentLoadLatestMs = 5000;

class TonariumApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tonarium"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // A peer that goes away (a helper, the sound server, a lesson's server, a pipe's reader)
        // fails that one write with EPIPE, which its writer reports, instead of ending the process.
        BrokenPipe::ignoreInThisProcess();
        X11Library::keepLoaded();
        // The desktop before start-up starts a thread of its own (see StandaloneShell); then the
        // typefaces load on a thread of their own while the settings, the processor and the device
        // get going and a first start's files are written, and the installed fonts are read on
        // another that the first frame does not wait for.
        juce::Desktop::getInstance();
        HarmoFonts::startLoading();
        shell = std::make_unique<StandaloneShell>();
        // The device is opening on its own thread from here; what follows overlaps it.
        // Before the window exists: its refresh timer starts at the rate it reads on creation.
        DisplayRate::nameUnknownRates();
        // The window reads the built-in layouts from the presets folder, where a first start
        // copies them; no font is needed for that.
        BuiltInLayouts::seed();
        // Before any control exists: a text field takes its caret from the look it is made with,
        // and the fields of panels not yet shown keep that caret. It waits for the typefaces.
        HarmoLookAndFeel::instance();
        window = std::make_unique<ShellWindow> (*shell);
        window->setVisible (true);
        // The device opened while the window was built; it plays from here.
        shell->finishOpeningDevice();

        quitRetry = std::make_unique<QuitRetry> ([this]
                                                 { systemRequestedQuit(); });
        // A logout's SIGTERM closes the window as its close button would.
        quitOnTerminate = std::make_unique<QuitOnTerminate> ([this]
                                                             { systemRequestedQuit(); });

        // The device types and the instrument held back at start join once the window has shown.
        FirstFrameMarker::afterFirstFrame = []
        {
            if (auto* current = StandaloneShell::getInstance())
            {
                current->completeDeviceTypes();
                current->releaseInstrumentLoad();
            }
        };

        // A window that never paints (started hidden or minimised) still gets its instrument.
        instrumentLoadLatest = std::make_unique<DelayedCall> (kInstrumentLoadLatestMs, []
                                                              {
            if (auto* current = StandaloneShell::getInstance())
                current->releaseInstrumentLoad(); });
    }

    void shutdown() override
    {
        FirstFrameMarker::afterFirstFrame = nullptr;
        instrumentLoadLatest = nullptr;
        quitOnTerminate = nullptr;
        if (quitRetry != nullptr && quitRetry->pending())
            TonariumLog::write ("shutdown: ended with a quit retry pending");
        quitRetry = nullptr;

        // The state first, while the editor can still add to it; the window before the shell.
        if (shell != nullptr)
            shell->saveState();

        window = nullptr;
        shell = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (shell != nullptr)
            shell->saveState();

        // Modal dialogs close asynchronously: the retry asks again once they have.
        if (quitRetry != nullptr && quitRetry->closeModals())
            return;

        quit();
    }

private:
    std::unique_ptr<StandaloneShell> shell;
    std::unique_ptr<ShellWindow> window;
    std::unique_ptr<QuitOnTerminate> quitOnTerminate;
    std::unique_ptr<QuitRetry> quitRetry;
    std::unique_ptr<DelayedCall> instrumentLoadLatest;
};
} // namespace

START_JUCE_APPLICATION (TonariumApplication)

// The entry point JUCE's Standalone wrapper file would give, which is not compiled (see
// CMakeLists.txt): it parses every module's headers for these few lines.
JUCE_MAIN_FUNCTION_DEFINITION
