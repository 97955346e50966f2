#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** A developer switch for scripts that drive the running window under a virtual display: with
    the environment variable `TONARIUM_TEST_UI_MAP` naming a file, the window writes there, ten
    times a second and only when it changed, where its named controls and the items of any open
    pop-up menu are on the screen. A script then clicks a control by name instead of guessing
    pixels. Lines are "name<TAB>x<TAB>y<TAB>width<TAB>height<TAB>text", in screen pixels:
    each visible named control, one line per segment of a segmented control ("name.index"), and
    one "menuItem" line per item (headers included, disabled ones left out) of a menu on the
    desktop, and facts of the window's state (the chord it reads) with no place: 0 0 0 0. The
    file is replaced in one rename, so a reader never sees half of it. [[ message_thread ]]
*/
class UiMapFile : private juce::Timer
{
public:
    static constexpr const char* kEnvironmentVariable = "TONARIUM_TEST_UI_MAP";

    using Entries = std::vector<std::pair<juce::String, juce::Component*>>;
    using Facts = std::vector<std::pair<juce::String, juce::String>>;

    /** Writes `file` from what the listers give at each tick; they are called on the message
        thread and return components that outlive this object. */
    UiMapFile (juce::File file, std::function<Entries()> entries, std::function<Facts()> facts);
    ~UiMapFile() override;

    /** The map of the moment: the listed controls, the items of open menus, then the facts. */
    static juce::String describe (const Entries& entries, const Facts& facts);

    /** A map file when the environment asks for one, else nothing. */
    static std::unique_ptr<UiMapFile> fromEnvironment (std::function<Entries()> entries, std::function<Facts()> facts);

private:
    void timerCallback() override;

    juce::File file;
    std::function<Entries()> entries;
    std::function<Facts()> facts;
    juce::String written;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiMapFile)
};
