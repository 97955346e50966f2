#include "EditorTestSupport.h"
#include "base/SavedFile.h"
#include "canvas/WidgetCanvas.h"
#include "engine/PluginProcessor.h"
#include "window/PluginEditor.h"

// A file the application could not save is said in the window, once, as a warning: the window
// learns of it from the writer in the base library through the listener it installs.

namespace
{
class SaveFailureToastTest : public EditorTest
{
};
} // namespace

TEST_F (SaveFailureToastTest, ASaveThatFailsIsSaidOnceAsAWarningUntilFilesSaveAgain)
{
    AudioPluginAudioProcessor processor;
    AudioPluginAudioProcessorEditor editor (processor, processor);
    auto& toast = editor.overlay().toast;
    pump (50);
    toast.message = {};

    // A folder where the working layout goes: the rename that would replace it fails.
    const auto layout = WidgetCanvas::layoutFile();
    ASSERT_TRUE (layout.deleteRecursively());
    ASSERT_TRUE (layout.createDirectory());

    editor.widgetCanvas().saveToFile();
    ASSERT_TRUE (pumpUntil ([&]
                            { return toast.message.isNotEmpty(); },
                            5000))
        << "the failed save was not said";
    EXPECT_EQ (toast.message, "Could not save layout.xml (Is a directory); the previous file is kept");
    EXPECT_TRUE (toast.warning);
    EXPECT_TRUE (layout.isDirectory());

    toast.message = {};
    editor.widgetCanvas().saveToFile();
    pump (200);
    EXPECT_TRUE (toast.message.isEmpty()) << "said again while the same save still fails";

    // Saved again, then failing again: said again.
    ASSERT_TRUE (layout.deleteRecursively());
    editor.widgetCanvas().saveToFile();
    ASSERT_TRUE (layout.existsAsFile());
    ASSERT_TRUE (layout.deleteFile());
    ASSERT_TRUE (layout.createDirectory());
    editor.widgetCanvas().saveToFile();
    EXPECT_TRUE (pumpUntil ([&]
                            { return toast.message.isNotEmpty(); },
                            5000))
        << "a new failure was not said";

    ASSERT_TRUE (layout.deleteRecursively());
    editor.widgetCanvas().saveToFile(); // every file saved: nothing left to say for a later test
}
