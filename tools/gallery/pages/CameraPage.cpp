/*
 * Builds a grid of captioned camera widgets, fed by a fake camera that gives a drawn test card,
 * gives nothing, or refuses to start with a message. The page's constructor turns each row of a
 * table into its own device source and widget, then runs the widget for the row's number of
 * frames, waiting after each one for pending opens to finish. The widgets have thus reached their
 * state before the page is first painted. A widget is built on a reference to its device source,
 * so the sources must outlive the widgets.
 */
#include "GalleryPage.h"

#include "platform/CameraDevices.h"
#include "platform/CameraFrameSlot.h"
#include "widgets/camera/CameraWidget.h"

namespace
{
constexpr int kCameraCaption = 18;
constexpr int kCameraGap = 16;
// At 60 ticks a second, 8 s is 480 ticks; one more goes past it.
constexpr int kStallTicks = 481; // past the 8 s a camera gets to deliver its first picture

/** A camera that shows one still picture as soon as it starts, or fails with a message. */
class StillCapture final : public CameraCapture
{
public:
    StillCapture (juce::Image stillPicture, juce::String failure)
        : still (std::move (stillPicture))
        , error (std::move (failure))
    {
    }

    // The error wins over the picture: onError is called before start() returns false, and nothing
    // is published. With neither an error nor a valid image, start() succeeds but no frame
    // arrives, which is what the "Starting" and "Reconnecting" cells need.
    bool start (int, ErrorCallback onError) override
    {
        if (error.isNotEmpty())
        {
            onError (error);
            return false;
        }
        if (still.isValid())
            frames.publish (still);
        return true;
    }
    void requestStop() override {}
    void stop() override { frames.clear(); }
    bool isRunning() const override { return true; }
    juce::uint64 frameCount() const override { return frames.count(); }
    juce::Image latestFrame() const override { return frames.latest(); }

private:
    juce::Image still;
    juce::String error;
    CameraFrameSlot frames;
};

// Hands every capture it creates the same picture and error. Copying a juce::Image shares its
// pixels, so the cells don't each hold a card of their own.
class StillCameras final : public CameraDevices
{
public:
    StillCameras (juce::Image stillPicture, juce::String failure)
        : still (std::move (stillPicture))
        , error (std::move (failure))
    {
    }

    std::unique_ptr<CameraCapture> create() override { return std::make_unique<StillCapture> (still, error); }
    juce::StringArray deviceNames() override { return { "Gallery Camera" }; }
    void retire (std::unique_ptr<CameraCapture> capture) override { capture.reset(); } // nothing to wait for
    CameraOpener& opener() override { return stillOpener; }

    /** Waits for the opens asked for, so that the next frame shows what they gave. */
    void finishOpens() const
    {
        // Blocks the calling thread, looking again every millisecond until no open is waiting.
        while (stillOpener.waiting() > 0)
            juce::Thread::sleep (1);
    }

private:
    juce::Image still;
    juce::String error;
    CameraOpener stillOpener { [this]
                               { return deviceNames(); } }; // last: stops before what it lists from
};

/** A 16:9 test card whose writing shows which way round it is drawn. */
juce::Image testCard()
{
    juce::Image card (juce::Image::ARGB, 640, 360, true, juce::SoftwareImageType());
    juce::Graphics g (card);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1E3A5F), 0, 0, juce::Colour (0xFF7C3AED), 640, 360, false));
    g.fillAll();
    const juce::Colour bars[] { juce::Colours::white, juce::Colours::yellow, juce::Colours::cyan, juce::Colours::lime, juce::Colours::magenta, juce::Colours::red, juce::Colours::blue };
    // Seven bars of 80 px run from x = 40 to x = 600, leaving 40 px free on both sides of the 640
    // px card.
    for (int i = 0; i < 7; ++i)
    {
        g.setColour (bars[i]);
        g.fillRect (40 + i * 80, 250, 80, 70);
    }
    g.setColour (juce::Colours::orange);
    // The circle's centre is at x = 230, left of the card's middle at 320, so mirroring moves it
    // to the right as well as reversing the text.
    g.fillEllipse (170, 60, 120, 120);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (56.0f, juce::Font::bold));
    g.drawText ("CAM 1", 300, 80, 200, 80, juce::Justification::centredLeft);
    return card;
}

struct CameraCell
{
    const char* caption;
    int w, h;
    // Must be well-formed XML, as the page dereferences the parsed result without a null check.
    const char* settings;
    const char* failure; // the camera's start error; empty: the test card
    int ticks;           // frames shown
    // Has no effect in a row with a failure, since StillCapture::start() reports the error first.
    bool picture;        // the camera has a picture to give
};

// The first five rows of the table fill the upper line of the page and the other four the lower
// one. cameraPage() adds up the widths of the first five by hand, so change both together.
const CameraCell kCameraCells[] {
    { "Mirrored (default)", 240, 160, "<w/>", "", 2, true },
    { "Not mirrored", 240, 160, "<w camMirror='0'/>", "", 2, true },
    { "Tall: the sides are cut", 120, 160, "<w camCorner='0.2'/>", "", 2, true },
    { "Corners 1", 160, 160, "<w camCorner='1'/>", "", 2, true },
    { "Corners 0, wide", 300, 100, "<w camCorner='0'/>", "", 2, true },
    { "Starting", 200, 120, "<w/>", "", 2, false },
    { "Reconnecting after 8 s", 200, 120, "<w/>", "", kStallTicks, false },
    { "No camera", 200, 120, "<w/>", "No camera was found.", 2, false },
    { "Unreadable node", 200, 120, "<w/>", "Could not open the camera: /dev/video0 may not be opened (Permission denied).", 2, false },
};

class CameraPage final : public juce::Component
{
public:
    static constexpr int kColumns = 5;
    // 160 is the height of the tallest cell; with caption and gap a line takes 160 + 18 + 16 = 194
    // px.
    static constexpr int kRowH = 160 + kCameraCaption + kCameraGap;

    CameraPage()
    {
        const auto card = testCard();
        int x = kMargin, y = kMargin, column = 0;
        for (const auto& cell : kCameraCells)
        {
            // The reference stays good while the vector grows, because only the unique_ptr moves
            // and not the object it owns.
            auto& devices = *cameras.emplace_back (std::make_unique<StillCameras> (cell.picture ? card : juce::Image(), cell.failure));
            auto& widget = *widgets.emplace_back (std::make_unique<CameraWidget> (devices));
            widget.readSettings (*juce::parseXML (cell.settings));
            widget.setBounds (x, y + kCameraCaption, cell.w, cell.h);
            addAndMakeVisible (widget);
            captions.push_back ({ cell.caption, { x, y, cell.w, kCameraCaption } });
            // Waiting inside the loop lets each tick see the result of the one before: with 2
            // ticks, an open asked for in the first is done by the second. Without it, the picture
            // would depend on thread timing.
            for (int t = 0; t < cell.ticks; ++t)
            {
                widget.audioTick();
                devices.finishOpens();
            }

            // Cells differ in width, so x grows by each cell's own: the second starts at kMargin +
            // 240 + 16. After the fifth, x returns to the margin and y moves down one line.
            x += cell.w + kCameraGap;
            if (++column == kColumns)
            {
                column = 0;
                x = kMargin;
                y += kRowH;
            }
        }
    }

    // The widgets go while the StillCameras they were built on are still alive.
    ~CameraPage() override { widgets.clear(); }

    void paint (juce::Graphics& g) override
    {
        const auto& look = LookContext::of (*this);
        g.fillAll (juce::Colour (look.theme().bgBase));
        g.setColour (juce::Colour (look.theme().textSecondary));
        g.setFont (look.uiFont (12.0f, 500));
        for (const auto& [text, area] : captions)
            g.drawText (text, area, juce::Justification::centredLeft);
    }

private:
    std::vector<std::unique_ptr<StillCameras>> cameras;
    std::vector<std::unique_ptr<CameraWidget>> widgets;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
};
} // namespace

GalleryPage cameraPage()
{
    // The upper line is the wider one: 1060 px of cells and four gaps of 16 make 1124, against 848
    // for the four cells below.
    return { "camera", 2 * kMargin + 240 + 240 + 120 + 160 + 300 + 4 * kCameraGap, 2 * kMargin + 2 * CameraPage::kRowH, []
             { return std::make_unique<CameraPage>(); } };
}
