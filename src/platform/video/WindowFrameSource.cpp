#include "platform/video/WindowFrameSource.h"

#include "platform/video/VideoPictureHandOff.h"
#include "platform/video/VideoTakeTexts.h"

#include <cmath>

namespace
{
// Pictures in flight in a take: one painting, the hand-off's queue, one being encoded, and the
// slot grid's held one and the next waiting for its slot. Past that, each picture is a fresh one
// painted whole; the pool grows only as far as pictures are really held.
constexpr size_t kPoolSize = VideoPictureHandOff::kDepth + 4;
} // namespace

WindowFrameSource::WindowFrameSource (void* nativeView)
    : view (nativeView)
{
}

WindowFrameSource::~WindowFrameSource()
{
    stop();
}

juce::Component* WindowFrameSource::findWindow (void* nativeView)
{
    if (nativeView == nullptr)
        return nullptr;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->getNativeHandle() == nativeView)
            return &peer->getComponent();
    return nullptr;
}

bool WindowFrameSource::geometry (Geometry& out)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* found = findWindow (view);
    if (found == nullptr)
        return false;

    out.widthPoints = found->getWidth();
    out.heightPoints = found->getHeight();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (found->getScreenBounds());
    out.scale = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    return true;
}

bool WindowFrameSource::start (juce::Rectangle<int> areaPoints, int outWidth, int outHeight, int fps, bool alpha, PictureCallback onPicture, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stop();
    window = findWindow (view);
    if (window == nullptr)
    {
        error = VideoTakeTexts::windowNotFound;
        return false;
    }

    area = areaPoints.getIntersection (window->getLocalBounds());
    if (area.isEmpty() || outWidth <= 0 || outHeight <= 0 || fps <= 0 || onPicture == nullptr)
    {
        error = VideoTakeTexts::windowNotFound;
        return false;
    }

    width = outWidth;
    height = outHeight;
    keepAlpha = alpha;
    deliver = std::move (onPicture);
    pool.clear();
    lastDelivered = -1;
    if (onlyChanges)
        changes = std::make_unique<WindowChanges> (*window);
    framesPerSecond = fps;
    lastFrame = -1;
    startTimer (1);
    return true;
}

void WindowFrameSource::stop()
{
    stopTimer();
    deliver = nullptr;
    pool.clear();
    spare = {};
    lastDelivered = -1;
    changes.reset();
}

int WindowFrameSource::msToNextFrame (double nowMs, int fps)
{
    const double frameMs = 1000.0 / fps;
    const double next = (std::floor (nowMs / frameMs + 1.0e-6) + 1.0) * frameMs;
    return juce::jmax (1, (int) std::ceil (next - nowMs));
}

void WindowFrameSource::timerCallback()
{
    // A timer may fire a little early: the frame whose moment has not come yet waits for it.
    const auto frame = (juce::int64) std::floor (juce::Time::getMillisecondCounterHiRes() * framesPerSecond / 1000.0 + 1.0e-6);
    if (frame > lastFrame)
    {
        lastFrame = frame;
        capture();
    }
    if (isTimerRunning())
        startTimer (msToNextFrame (juce::Time::getMillisecondCounterHiRes(), framesPerSecond));
}

WindowFrameSource::Kept& WindowFrameSource::nextPicture()
{
    // A picture only the pool still holds has been written and can be painted again; the one
    // delivered last first, as it needs the least painting.
    if (lastDelivered >= 0 && pool[(size_t) lastDelivered].image.getReferenceCount() <= 1)
        return pool[(size_t) lastDelivered];
    for (auto& kept : pool)
        if (kept.image.getReferenceCount() <= 1)
            return kept;

    const juce::Image fresh (keepAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    if (pool.size() < kPoolSize)
    {
        pool.push_back ({ fresh, true, {} });
        return pool.back();
    }
    spare = { fresh, true, {} };
    return spare;
}

juce::RectangleList<int> WindowFrameSource::toPicture (const juce::RectangleList<int>& windowAreas) const
{
    const auto sx = (float) width / (float) area.getWidth(), sy = (float) height / (float) area.getHeight();
    juce::RectangleList<int> out;
    for (const auto& r : windowAreas)
    {
        const auto inArea = r.getIntersection (area);
        if (inArea.isEmpty())
            continue;
        // Scaled edges are smoothed over the pixel beside them: one more on each side.
        const auto scaled = inArea.translated (-area.getX(), -area.getY()).toFloat().transformedBy (juce::AffineTransform::scale (sx, sy));
        out.add (scaled.getSmallestIntegerContainer().expanded (1).getIntersection ({ width, height }));
    }
    return out;
}

void WindowFrameSource::capture()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (deliver == nullptr)
        return;
    if (window == nullptr)
    {
        // The window closed mid-take: the picture held last stays on screen until the take stops.
        stopTimer();
        return;
    }

    const auto seconds = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const auto changed = changes != nullptr ? changes->take() : WindowChanges::Taken { true, {} };
    const auto newlyStale = changed.everything ? juce::RectangleList<int>() : toPicture (changed.areas);
    for (auto& kept : pool)
    {
        kept.allStale = kept.allStale || changed.everything;
        if (! kept.allStale)
            kept.stale.add (newlyStale);
    }

    lastPainted.clear();
    if (! changed.everything && newlyStale.isEmpty() && lastDelivered >= 0)
    {
        // Nothing new to show: the picture delivered last still shows the window.
        if (repeatUnchanged)
            deliver (pool[(size_t) lastDelivered].image, seconds);
        return;
    }

    auto& kept = nextPicture();
    lastPainted = kept.allStale ? juce::RectangleList<int> ({ 0, 0, width, height }) : kept.stale;
    if (! lastPainted.isEmpty())
    {
        auto& picture = kept.image;
        if (keepAlpha)
            for (const auto& r : lastPainted)
                picture.clear (r);
        juce::Graphics g (picture);
        g.reduceClipRegion (lastPainted);
        if (! keepAlpha)
            g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                            .scaled ((float) width / (float) area.getWidth(), (float) height / (float) area.getHeight()));
        window->paintEntireComponent (g, true);
    }
    kept.allStale = false;
    kept.stale.clear();
    lastDelivered = &kept == &spare ? -1 : (int) (&kept - pool.data());
    deliver (kept.image, seconds);
}
