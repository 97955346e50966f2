#pragma once

#include "canvas/CanvasHost.h"
#include "engine/midifile/MidiFilePlayer.h"
#include "engine/midifile/MidiFileTransport.h"
#include "support/SmfBuilder.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/PianoRollWidget.h"

#include "../harmony/HarmonyTestSupport.h"

#include <memory>
#include <vector>

namespace RollTest
{
/** A clock the test moves by hand, in seconds. */
struct Clock
{
    double seconds = 100.0;
    std::function<double()> reader()
    {
        return [this]
        { return seconds; };
    }
};

/** A file player's transport the test writes directly: what the roll reads of a player. */
struct FakeFile
{
    MidiFilePublished shown;
    MidiFileTransport transport { shown };

    void setSpans (std::vector<MidiFileSchedule::NoteSpan> spans, double length)
    {
        shown.noteSpans = std::make_shared<const std::vector<MidiFileSchedule::NoteSpan>> (std::move (spans));
        shown.lengthSeconds = length;
        shown.loaded = true;
    }
};

/** A roll on the hand clock, sized and visible, with no file unless given one. */
inline std::unique_ptr<PianoRollWidget> makeRoll (Clock& clock, const MidiFileTransport* file = nullptr, int w = 360, int h = 300)
{
    auto roll = std::make_unique<PianoRollWidget> (file, noMidiHub());
    roll->clockSeconds = clock.reader();
    roll->setBounds (0, 0, w, h);
    roll->setVisible (true);
    return roll;
}

inline MusicState notes (const std::vector<int>& held, std::uint32_t stamp = 0)
{
    auto s = HarmonyTest::state (held);
    s.stamp = stamp;
    return s;
}

/** A parent standing in for the canvas: it holds a keyboard and a roll and answers for them. */
class TwoWidgetHost final : public juce::Component, public CanvasHost
{
public:
    TwoWidgetHost (Clock& clock)
        : keyboard (keys, {}, {}, noMidiHub())
    {
        roll = makeRoll (clock);
        keyboard.uid = "kb-1";
        roll->host = this;
        addAndMakeVisible (keyboard);
        addAndMakeVisible (*roll);
        setBounds (0, 0, 800, 400);
        keyboard.setBounds (20, 300, 700, 100);
        roll->setBounds (20, 0, 700, 300);
    }

    std::vector<Sibling> widgetsOfType (const juce::String& type) const override
    {
        if (type == "keyboard" && present)
            return { { const_cast<KeyboardWidget*> (&keyboard), keyboard.uid, 0.0f, 3.0f } };
        return {};
    }

    VizWidget* widgetByUid (const juce::String& uid) const override
    {
        return present && uid == keyboard.uid ? const_cast<KeyboardWidget*> (&keyboard) : nullptr;
    }

    void refreshLayout() override { ++layouts; }

    juce::MidiKeyboardState keys;
    KeyboardWidget keyboard;
    std::unique_ptr<PianoRollWidget> roll;
    bool present = true; // false: the keyboard counts as deleted
    int layouts = 0;
};

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

/** A player holding 32 notes, one every 0.25 s, each 0.1 s long: 8 s of file. */
struct PlayerRig
{
    PlayerRig()
    {
        out.ensureSize (MidiFilePlayer::kMaxBlockMidiBytes);
        silent.ensureSize (MidiFilePlayer::kMaxSilentMidiBytes);
        player.prepare (kSampleRate);

        Smf::Track track;
        track.tempo (0, 60); // 1000 ticks a quarter: ticks are milliseconds
        for (int i = 0; i < 32; ++i)
        {
            track.raw (i == 0 ? 0u : 150u, { 0x90, (std::uint8_t) (60 + i % 12), 100 });
            track.raw (100, { 0x80, (std::uint8_t) (60 + i % 12), 0 });
        }
        track.end();
        auto parsed = MidiFileReader::read (Smf::file (1, 1000, { track }), "roll.mid");
        EXPECT_NE (parsed.schedule, nullptr);
        player.adopt (std::move (parsed.schedule));
    }

    /** Runs blocks until the audio clock reaches `seconds` of wall time. */
    void runUntil (double seconds)
    {
        while (audioSeconds < seconds)
        {
            out.clear();
            silent.clear();
            player.processBlock (out, silent, kBlock);
            audioSeconds += kBlock / kSampleRate;
        }
    }

    double position() const { return player.published().displayPosition.load(); }

    MidiFilePlayer player;
    juce::MidiBuffer out, silent;
    double audioSeconds = 0.0;
};

/** The bars a collection emitted, as (note, near, far, edgeSquare). */
struct Emitted
{
    int note;
    float nearPx, farPx;
    bool edgeSquare;
};

inline PianoRollWidget::BarSink into (std::vector<Emitted>& out)
{
    return [&out] (int note, float nearPx, float farPx, bool edgeSquare)
    { out.push_back ({ note, nearPx, farPx, edgeSquare }); };
}
} // namespace RollTest
