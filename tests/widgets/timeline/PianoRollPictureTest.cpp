// The roll's pictures with glow against references kept in fixtures/: the glow is drawn by hand
// for speed, and whatever that work changes must not show. TONARIUM_WRITE_ROLL_PICTURES=1 writes
// the references anew: only for a change of look made on purpose, looked at before committing.

#include "PianoRollTestSupport.h"

#include "look/WidgetPaint.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace RollTest;

namespace
{
/** A roll set up as one of the references shows it. */
struct Picture
{
    const char* name;
    float scale;
    std::function<void (TwoWidgetHost&, FakeFile&, Clock&)> setUp;
};

/** A played phrase: chords held a moment and released, then a run of short notes, the last
    chord still held. */
void playPhrase (PianoRollWidget& roll, Clock& clock)
{
    const std::vector<std::vector<int>> chords { { 48, 60, 64, 67 }, { 50, 62, 65, 69 }, { 43, 59, 62, 67 } };
    for (const auto& chord : chords)
    {
        roll.setMusicState (notes (chord));
        clock.seconds += 0.45;
        roll.setMusicState (notes ({}));
        clock.seconds += 0.15;
    }
    for (int i = 0; i < 80; ++i)
    {
        roll.setMusicState (notes ({ 36 + (i * 7) % 61 }));
        clock.seconds += 0.01;
        roll.setMusicState (notes ({}));
        clock.seconds += 0.005;
    }
    roll.setMusicState (notes ({ 48, 60, 64, 67, 72 }));
    clock.seconds += 0.3;
}

void fallingFile (FakeFile& file)
{
    std::vector<MidiFileSchedule::NoteSpan> spans;
    for (int i = 0; i < 24; ++i)
    {
        const auto start = 0.1f + 0.2f * (float) i;
        spans.push_back ({ start, start + 0.17f, (std::uint8_t) (48 + (i * 5) % 30), 0, 0, 100 });
        if (i % 4 == 0)
            spans.push_back ({ start, start + 0.8f, (std::uint8_t) (36 + (i * 3) % 12), 0, 1, 100 });
    }
    std::sort (spans.begin(), spans.end(), [] (const auto& a, const auto& b)
               { return a.start < b.start; });
    file.setSpans (std::move (spans), 5.0);
    file.shown.displayPosition = 0.9;
}

juce::Image paintWithGlow (PianoRollWidget& roll, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) roll.getWidth() * scale), juce::roundToInt ((float) roll.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const AccentPaint accent { 0xFF3FB5FF, {} };
    WidgetPaint::Scope scope (true, 1.0f, accent);
    roll.paint (g);
    return image;
}

/** The picture as a PNG keeps it: unpremultiplied, so faint pixels lose a step either way. */
juce::Image throughPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return juce::ImageFileFormat::loadFrom (out.getData(), out.getDataSize()).convertedToFormat (juce::Image::ARGB);
}

juce::File referenceFile (const char* name)
{
    return TestPaths::sourceFolder().getChildFile ("tests/widgets/timeline/fixtures/roll-" + juce::String (name) + ".png");
}
} // namespace

// Any channel of any pixel within 3 steps of 255, and at most 1 % of the pixels more than one
// step off: rounding may move, the reach, strength, colours and corners may not.
constexpr int kPictureTolerance = 3;
constexpr double kMostPixelsOff = 0.01;

TEST (PianoRollPicture, GlowingRollsLookAsTheirReferences)
{
    const Picture pictures[] {
        { "trail", 1.0f, [] (TwoWidgetHost& host, FakeFile&, Clock& clock)
          {
              host.roll->rollColor = 0;
              playPhrase (*host.roll, clock);
          } },
        { "trail-scale2", 2.0f, [] (TwoWidgetHost& host, FakeFile&, Clock& clock)
          {
              host.roll->rollColor = 0;
              playPhrase (*host.roll, clock);
          } },
        { "trail-fade-up-square", 1.0f, [] (TwoWidgetHost& host, FakeFile&, Clock& clock)
          {
              host.roll->rollColor = 1;
              host.roll->rollFade = true;
              host.roll->rollDir = PianoRollWidget::Direction::up;
              host.roll->rollCorner = 0.0;
              host.roll->rollBorder = false;
              playPhrase (*host.roll, clock);
          } },
        { "falling-attached", 1.0f, [] (TwoWidgetHost& host, FakeFile& file, Clock&)
          {
              fallingFile (file);
              host.roll->rollAnchor = host.keyboard.uid;
              host.roll->setMode (PianoRollWidget::Mode::falling);
          } },
        { "falling-attached-scale2", 2.0f, [] (TwoWidgetHost& host, FakeFile& file, Clock&)
          {
              fallingFile (file);
              host.roll->rollAnchor = host.keyboard.uid;
              host.roll->rollColor = 4;
              host.roll->setMode (PianoRollWidget::Mode::falling);
          } },
    };
    const bool write = juce::SystemStats::getEnvironmentVariable ("TONARIUM_WRITE_ROLL_PICTURES", {}) == "1";
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        Clock clock;
        FakeFile file;
        TwoWidgetHost host (clock);
        host.roll = makeRoll (clock, &file.transport, 700, 300);
        host.roll->host = &host;
        host.addAndMakeVisible (*host.roll);
        host.roll->setBounds (20, 0, 700, 300);
        host.keyboard.setRange (36, 96);
        picture.setUp (host, file, clock);
        const auto painted = throughPng (paintWithGlow (*host.roll, picture.scale));

        const auto reference = referenceFile (picture.name);
        if (write)
        {
            reference.getParentDirectory().createDirectory();
            reference.deleteFile();
            juce::FileOutputStream out (reference);
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (painted, out));
            continue;
        }
        const auto expected = juce::ImageFileFormat::loadFrom (reference);
        ASSERT_TRUE (expected.isValid()) << reference.getFullPathName();
        ASSERT_EQ (expected.getBounds(), painted.getBounds());
        const auto difference = channelDifference (expected, painted);
        EXPECT_LE (difference.largest, kPictureTolerance);
        EXPECT_LE (difference.shareOverOneStep(), kMostPixelsOff);
    }
}

namespace
{
/** The roll painted without glow through `transform`, and its backdrop painted straight through
    the same transform: whatever the roll keeps between paints must not show. */
std::pair<juce::Image, juce::Image> keptAndDirect (PianoRollWidget& roll, juce::AffineTransform transform, juce::Point<int> deviceSize)
{
    const AccentPaint accent { 0xFF3FB5FF, {} };
    WidgetPaint::Scope scope (false, 1.0f, accent);
    juce::Image kept (juce::Image::ARGB, deviceSize.x, deviceSize.y, true), direct (juce::Image::ARGB, deviceSize.x, deviceSize.y, true);
    {
        juce::Graphics g (kept);
        g.addTransform (transform);
        roll.paint (g);
    }
    {
        juce::Graphics g (direct);
        g.addTransform (transform);
        RollBackdrop::paint (g, rollBackdropLook (roll, roll.frame()));
    }
    return { kept, direct };
}
} // namespace

TEST (PianoRollPicture, KeptBackdropLandsOnTheDirectPaintsPixels)
{
    // At 1.5 an odd logical offset puts the roll half a device pixel off the grid: a kept picture
    // drawn there would be resampled and blur the 1 px guides.
    const struct
    {
        float scale;
        float offset; // logical pixels the roll sits right of the device origin
    } cases[] { { 1.0f, 0.0f }, { 1.0f, 3.0f }, { 2.0f, 0.0f }, { 2.0f, 1.0f }, { 1.5f, 0.0f }, { 1.5f, 1.0f }, { 1.25f, 3.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " at " + juce::String (c.offset));
        Clock clock;
        auto roll = makeRoll (clock, nullptr, 700, 300);
        const auto transform = juce::AffineTransform::translation (c.offset, 0.0f).scaled (c.scale);
        const juce::Point<int> size { (int) std::ceil ((700.0f + c.offset) * c.scale), (int) std::ceil (300.0f * c.scale) };
        const auto [kept, direct] = keptAndDirect (*roll, transform, size);
        EXPECT_EQ (largestChannelDifference (direct, kept), 0);
    }
}

TEST (PianoRollPicture, KeptBackdropFollowsSizeColoursAndGuides)
{
    const std::pair<const char*, std::function<void (PianoRollWidget&, LookContext&)>> changes[] {
        { "resized", [] (PianoRollWidget& roll, LookContext&)
          { roll.setSize (640, 260); } },
        { "light theme", [] (PianoRollWidget&, LookContext& look)
          { look.setTheme (Theme::make (Theme::Mode::light, AccentPaint {})); } },
        { "range moved", [] (PianoRollWidget& roll, LookContext&)
          { roll.setRange (41, 89); } },
        { "turned upwards", [] (PianoRollWidget& roll, LookContext&)
          { roll.rollDir = PianoRollWidget::Direction::up; } },
        { "backdrop hidden", [] (PianoRollWidget& roll, LookContext&)
          { roll.backdrop.showBg = false; } },
        { "guides hidden", [] (PianoRollWidget& roll, LookContext&)
          { roll.backdrop.showGuides = false; } },
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        Clock clock;
        auto roll = makeRoll (clock, nullptr, 700, 300);
        LookContextParent parent (*roll);
        parent.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint {}));
        keptAndDirect (*roll, {}, { 700, 300 });
        change (*roll, parent.context);
        // As large as the roll: a fill antialiases its last column alike only at the same clip.
        const auto [kept, direct] = keptAndDirect (*roll, {}, { roll->getWidth(), roll->getHeight() });
        EXPECT_EQ (largestChannelDifference (direct, kept), 0);
    }
}

namespace
{
/** One frame of a played passage: what is held from `at` seconds on. */
struct Held
{
    double at;
    std::vector<int> notes;
};

/** A passage at 60 frames a second: chords held across many frames, a run of short notes
    (several released and struck within a frame) and rests, long enough for bars to leave at
    the far edge. */
std::vector<Held> passage()
{
    std::vector<Held> held;
    double t = 0.0;
    const auto add = [&] (double seconds, std::vector<int> notes)
    {
        held.push_back ({ t, std::move (notes) });
        t += seconds;
    };
    add (0.5, { 48, 60, 64, 67 });
    add (0.2, {});
    for (int i = 0; i < 40; ++i)
    {
        add (0.007, { 36 + (i * 7) % 61 });
        add (0.011, {});
    }
    add (0.9, { 50, 62, 65, 69, 74 });
    add (0.3, { 50 });
    add (1.4, {});
    add (0.4, { 43, 59, 62, 67 });
    add (1.0, {});
    return held;
}

/** A roll fed the passage up to `until` seconds after `start`. */
void playUntil (PianoRollWidget& roll, Clock& clock, double start, double until, size_t& next, const std::vector<Held>& held)
{
    for (; next < held.size() && held[next].at <= until; ++next)
    {
        clock.seconds = start + held[next].at;
        roll.setMusicState (notes (held[next].notes));
    }
    clock.seconds = start + until;
}
} // namespace

TEST (PianoRollPicture, AKeptTrailGlowIsTheGlowAWholeLayGives)
{
    // A roll painted every frame moves its kept glow and lays anew only what changed; a roll
    // that plays the same and paints once lays it whole. A bar's place, worked out frames apart,
    // may differ in its last bits: where the passage's round times put its edge on the edge of
    // a pixel, a row's strength may round one ramp step the other way.
    constexpr int kKeptTolerance = 4;
    constexpr double kKeptPixelsOff = 0.002;
    struct Case
    {
        const char* name;
        float scale;
        PianoRollWidget::Direction direction;
        double speed;
    };
    const Case cases[] { { "down", 1.0f, PianoRollWidget::Direction::down, 3.0 },
                         { "up, scale 2", 2.0f, PianoRollWidget::Direction::up, 3.0 },
                         { "down, slow", 1.0f, PianoRollWidget::Direction::down, 10.0 },
                         { "up, fast", 1.0f, PianoRollWidget::Direction::up, 0.8 } };
    const auto held = passage();
    const double frameSeconds = 1.0 / 60.0, start = 100.0;
    for (const auto& c : cases)
    {
        const auto setUp = [&c] (PianoRollWidget& roll)
        {
            roll.rollColor = 0;
            roll.rollDir = c.direction;
            roll.rollSpeed = c.speed;
        };
        Clock clock;
        auto painted = makeRoll (clock, nullptr, 500, 240);
        setUp (*painted);
        size_t next = 0;
        int frame = 0;
        for (double t = 0.0; t < held.back().at; t += frameSeconds, ++frame)
        {
            playUntil (*painted, clock, start, t, next, held);
            painted->audioTick();
            const auto kept = paintWithGlow (*painted, c.scale);
            if (frame % 23 != 22)
                continue;

            SCOPED_TRACE (juce::String (c.name) + ", frame " + juce::String (frame));
            Clock freshClock;
            auto fresh = makeRoll (freshClock, nullptr, 500, 240);
            setUp (*fresh);
            size_t freshNext = 0;
            playUntil (*fresh, freshClock, start, t, freshNext, held);
            fresh->audioTick();
            ASSERT_EQ (fresh->trail().size(), painted->trail().size());
            const auto difference = channelDifference (kept, paintWithGlow (*fresh, c.scale));
            EXPECT_LE (difference.largest, kKeptTolerance);
            EXPECT_LE (difference.shareOverOneStep(), kKeptPixelsOff);
        }
    }
}
