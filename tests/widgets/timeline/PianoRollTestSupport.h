#pragma once

#include "canvas/CanvasHost.h"
#include "engine/midifile/MidiFileTransport.h"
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
