/*
 * Exercises the recording page: the sync offset typed as text or set by slider, and the clip
 * button that is clicked to save or dragged out. The fixture opens the page and makes a folder of
 * its own on disk, because existing files are treated differently from mere paths. A press and
 * release on one spot is a click, and a move of 8 px turns the press into a drag. Both ask
 * onGrabClip for the files, but only the click goes on to onShowSavedFiles.
 */
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"

#include <gtest/gtest.h>

namespace
{
struct OptionsRecording : ::testing::Test
{
    OptionsRecording()
    {
        panel.setSize (1000, 800);
        panel.showPage (OptionsNav::audioRecording);
        folder.createDirectory();
    }

    ~OptionsRecording() override { folder.deleteRecursively(); }

    /** A file in the test's folder whose full path is exactly `length` characters long. */
    juce::File fileWithPathLength (int length)
    {
        // The x's fill what is left: with a folder path of 39 characters and a length of 52, 52 -
        // 44 - 4 gives 4 of them. The length has to be at least the folder's path plus 9, for
        // "/take" and ".wav"; below that no x is added and the path comes out longer.
        const auto prefix = folder.getFullPathName() + "/take";
        auto file = juce::File (prefix + juce::String::repeatedString ("x", length - prefix.length() - 4) + ".wav");
        file.create();
        return file;
    }

    void type (const juce::String& text)
    {
        auto& value = panel.controls().captureSyncValue;
        value.setText (text, juce::sendNotificationSync); // as a committed edit reports it
    }

    // `down` is where the press began, the point a drag's distance is measured from, and `dragged`
    // says the mouse has moved since.
    juce::MouseEvent at (juce::Point<float> p, juce::Point<float> down, bool dragged = false)
    {
        return mouseEventOn (panel.controls().grabClip, p, juce::ModifierKeys::leftButtonModifier, down, 1, dragged);
    }

    OptionsPanel panel;
    OptionsControls& c = panel.controls();
    // The random name keeps test runs at the same time out of each other's folder.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("options-recording-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};
} // namespace

TEST_F (OptionsRecording, ATypedOffsetIsReadClampedOrRestoredAndTheSliderReportsAChange)
{
    struct Case
    {
        const char* typed;
        int value;      // what the slider and the label show after
        bool callsBack; // the value changed
    };
    // Each row starts at 10, and the range is -100 to 200. A whole number is read from the front,
    // so "3-5" gives 3, and one too large for an int is clamped as 500 is; "3.5" and "abc" are
    // refused and the label goes back to 10 ms.
    const Case cases[] {
        { "150 ms", 150, true },
        { "35ms", 35, true },
        { " +35 ", 35, true },
        { "500", 200, true },
        { "-250", -100, true },
        { "-40", -40, true },
        { "abc", 10, false },
        { "3.5", 10, false },
        { "", 10, false },
        { "3-5", 3, true },
        { "99999999999", 200, true },
        { "-99999999999999999999999", -100, true },
        { "10", 10, false }, // the value already set
        { "10 ms", 10, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.typed);
        // Set before the spy is attached, so the spy holds only what the typing causes.
        panel.setCaptureSync (10);
        OptionsSpy spy (panel);
        type (k.typed);
        EXPECT_EQ ((int) c.captureSync.getValue(), k.value);
        EXPECT_EQ (c.captureSyncValue.getText(), juce::String (k.value) + " ms");
        EXPECT_EQ (spy.calls, k.callsBack ? std::vector<std::string> { "onCaptureSync(" + std::to_string (k.value) + ")" } : std::vector<std::string>());
    }
}

TEST_F (OptionsRecording, TheSliderWritesItsValueBesideItAndReportsIt)
{
    OptionsSpy spy (panel);
    c.captureSync.setValue (-17.6, juce::sendNotificationSync);
    EXPECT_EQ (c.captureSyncValue.getText(), "-18 ms") << "the slider's step is 1 ms";
    EXPECT_EQ (spy.calls, std::vector<std::string> { "onCaptureSync(-18)" });
}

TEST_F (OptionsRecording, AGrabbedClipNamesItsFirstFileAndCountsTheRest)
{
    const auto short52 = fileWithPathLength (52);
    const auto long53 = fileWithPathLength (53);
    // Stops the test if the temporary folder's path is too long for a 52-character file, since the
    // cases below rest on that length.
    ASSERT_EQ (short52.getFullPathName().length(), 52);
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    struct Case
    {
        juce::Array<juce::File> files;
        juce::String line;
    };
    // 52 characters is the longest path shown whole; at 53 the first character gives way to an
    // ellipsis. A folder further down the list still counts as a stem, but a folder in first place
    // leaves only the hint.
    const Case cases[] {
        { { short52 }, "Saved to " + short52.getFullPathName() },
        { { long53, short52 }, "Saved to " + ellipsis + long53.getFullPathName().substring (1) + " +1 stems" },
        { { short52, long53, folder }, "Saved to " + short52.getFullPathName() + " +2 stems" },
        { { folder }, juce::String::fromUTF8 ("click to save \xc2\xb7 drag into a DAW") },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.line);
        panel.onGrabClip = [&k]
        { return k.files; };
        std::vector<int> shown;
        panel.onShowSavedFiles = [&shown] (juce::Array<juce::File> files)
        { shown.push_back (files.size()); };
        c.grabClip.mouseDown (at ({}, {}));
        c.grabClip.mouseUp (at ({}, {}));
        EXPECT_EQ (c.savedFileLabel.getText(), k.line);
        EXPECT_EQ (shown, std::vector<int> { k.files.size() });
    }
}

TEST_F (OptionsRecording, AnEmptyClipStillShowsTheSavedFilesAndLeavesTheLine)
{
    panel.setSavedFile (fileWithPathLength (40), 0);
    const auto before = c.savedFileLabel.getText();
    OptionsSpy spy (panel);
    c.grabClip.mouseDown (at ({}, {}));
    c.grabClip.mouseUp (at ({}, {}));
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onGrabClip()", "onShowSavedFiles(0 files)" }));
    EXPECT_EQ (c.savedFileLabel.getText(), before);
}

TEST_F (OptionsRecording, ADragOf8PixelsWritesTheClipOncePerPressAndOffersOnlyItsFiles)
{
    const auto take = fileWithPathLength (60);
    const auto gone = folder.getChildFile ("gone.wav");
    int writes = 0, announced = 0;
    std::vector<juce::StringArray> offered;
    // Of the three, only `take` is a file on disk: `gone` was never created and `folder` is a
    // directory, so the drag may offer one path.
    panel.onGrabClip = [&]
    { ++writes; return juce::Array<juce::File> { take, gone, folder }; };
    panel.onShowSavedFiles = [&] (juce::Array<juce::File>)
    { ++announced; };
    c.grabClip.dragOut = [&] (const juce::StringArray& paths)
    { offered.push_back (paths); };

    const juce::Point<float> down (10.0f, 10.0f);
    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE (press);
        c.grabClip.mouseDown (at (down, down));
        c.grabClip.mouseDrag (at ({ 17.0f, 10.0f }, down, true));
        EXPECT_EQ (writes, press - 1) << "7 px is not a drag yet";
        // 8 px straight down from the press starts the drag and writes the clip; the next move
        // belongs to the same press and writes nothing more.
        c.grabClip.mouseDrag (at ({ 10.0f, 18.0f }, down, true));
        c.grabClip.mouseDrag (at ({ 40.0f, 30.0f }, down, true));
        c.grabClip.mouseUp (at ({ 40.0f, 30.0f }, down, true));
        EXPECT_EQ (writes, press);
    }
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_EQ (offered[0], juce::StringArray { take.getFullPathName() });
    EXPECT_EQ (announced, 0) << "a drag is not a click";

    // A press that wanders short of a drag is neither.
    c.grabClip.mouseDown (at (down, down));
    c.grabClip.mouseDrag (at ({ 14.0f, 10.0f }, down, true));
    c.grabClip.mouseUp (at ({ 14.0f, 10.0f }, down, true));
    EXPECT_EQ (writes, 2);
    EXPECT_EQ (announced, 0);
}

TEST_F (OptionsRecording, ThePageHoldsItsThreeCardsAndTheControlsTheyPlace)
{
    std::vector<std::string> titles;
    for (const auto& chrome : panel.pageLayout().chromes)
        titles.push_back (chrome.title.toStdString());
    EXPECT_EQ (titles, (std::vector<std::string> { "Capture", "Clip settings", "Sync" }));
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.recordButton, &c.grabClip, &c.recordStatusLabel, &c.savedFileLabel, &c.trackSummaryLabel, &c.copyToClipboard, &c.clipLength, &c.bitDepth, &c.recordingsFolderLabel, &c.changeRecordingsFolder, &c.revealRecordingsFolder, &c.captureSync, &c.captureSyncValue, &c.captureSyncHint })
        EXPECT_TRUE (control->isVisible() && ! control->getBounds().isEmpty()) << control->getBounds().toString();

    // A narrow row gives up the status line before the buttons shrink.
    panel.layoutContent (120 + 170 + 2 * 28 + 2 * 16);
    // The width is 120 + 170 + 56 + 32 = 378 px, above the 320 minimum and just enough for the two
    // buttons, so nothing is left for the status line.
    EXPECT_EQ (c.recordStatusLabel.getWidth(), 0);
    EXPECT_EQ (c.recordButton.getWidth(), 120);
    EXPECT_EQ (c.grabClip.getWidth(), 170);
}
