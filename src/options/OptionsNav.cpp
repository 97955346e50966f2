/*
 * Holds the table of option pages and turns a search text into the navigation column. The table is
 * the single source of page order: pagesFor and entries both walk it from top to bottom and ask
 * matches about a row, so they agree on what a search keeps. entries also places group headers,
 * clamps the caller's scroll offset and returns areas already shifted by it.
 */
#include "options/OptionsNav.h"

namespace OptionsNav
{
// A group name stands on the first row of its group and null continues it, so moving a first row
// elsewhere means moving the name to the row that takes its place. The page numbers run 0 to 11 in
// the order of the Page enum.
const std::array<Row, kNumPages> kNav { {
    { "Audio & MIDI", 0, "Devices", "Audio hardware, metering sources and MIDI routing.", "driver output input sample rate buffer midi meter source desktop microphone loopback asio coreaudio wasapi track" },
    { nullptr, 1, "Metronome", "Tempo, click sound and where the click is heard.", "bpm beat subdivision downbeat accent click tap host sync transport" },
    { "Capture", 2, "Audio recording", "Capture what you play and drop it into a DAW.", "take clip wav bit depth format save folder clipboard sync latency trim tracks stems grab" },
    { nullptr, 3, "Video & streaming", "Record the window, or send it live to another app.", "mov mp4 fps frame rate resolution alpha transparent codec prores hevc bitrate budget size syphon spout obs resolume touchdesigner notch live output pipewire pw-link stream alpha straight premultiplied premultiply" },
    { "Chords", 4, "Detection", "How what you play becomes a chord name.", "sustain pedal hold last chord latch freeze persist staccato fade pale dim bass note root inversion slash reading analysis detect" },
    { nullptr, 5, "Chord definitions", "Labels you've defined for specific voicings. Each one applies in every key.", "definition dictionary custom label rename override symbol voicing shape alternate reading name spelling correct wrong" },
    { "Appearance", 6, "Interface", "Theme, accent and what sits behind your widgets.", "dark light mode colour color accent backdrop background picture image fit dim glow bloom transparent chroma key green screen gradient ramp stops gpu graphics card acceleration performance effects particles sparks frame rate fps refresh 60 120 144 hz smooth streaks embers fireworks plume sparkler stardust beam ripple fizz shockwave" },
    { nullptr, 7, "Meter gradient", "The colour ramp every meter and spectrum draws with.", "colour color map palette ramp gradient magma viridis ice mono neon spectrum spectrogram heatmap visualizer visualiser" },
    { nullptr, 8, "Text & notes", "Fonts and how notes are spelled.", "font typeface interface note chord names spelling solfege solfege english ui size scale plex" },
    { "Workspace", 9, "Layout", "Spacing for the widget canvas.", "canvas grid gutter columns rows spacing" },
    { nullptr, 10, "Status bar", "The slim readout above the keyboard.", "items record grab sustain midi key tempo player preview" },
    { "Support", 11, "About & support", "Updates, bug reports, privacy and credits.", "updates acknowledgments credits notices privacy usage data analytics telemetry" },
} };

namespace
{
    // Steps include the gap below the item: 20 is a 16 px header plus 4, 34 is a 32 px entry plus
    // 2.
    constexpr int kHeaderHeight = 16, kHeaderStep = 20, kHeaderGap = 8;
    constexpr int kEntryHeight = 32, kEntryStep = 34;
} // namespace

bool matches (const Row& row, const juce::String& searchText)
{
    // Only the row's text is lowered here, so an upper-case letter in searchText would find
    // nothing. The space keeps the title's last word from running into the first keyword.
    const auto haystack = (juce::String (row.title) + " " + row.keywords).toLowerCase();
    // A token may match inside a word, so "metr" finds "Metronome". Empty text yields no token to
    // fail on and keeps the row.
    for (const auto& token : juce::StringArray::fromTokens (searchText, " \n\r\t", ""))
        if (token.isNotEmpty() && ! haystack.contains (token))
            return false;
    return true;
}

std::vector<int> pagesFor (const juce::String& searchText)
{
    std::vector<int> pages;
    for (const auto& row : kNav)
        if (matches (row, searchText))
            pages.push_back (row.page);
    return pages;
}

std::vector<Entry> entries (const juce::String& searchText, int x, int top, int visibleHeight, int& scroll)
{
    // Laid out from 0 first: the list's height decides how far it may scroll.
    std::vector<Entry> list;
    const char* pendingGroup = nullptr;
    int y = 0;
    for (const auto& row : kNav)
    {
        // Noted before the row is tested, so the header survives when the group's first row does
        // not: "bpm" drops Devices yet shows Metronome under "Audio & MIDI". A group without
        // matches has its name replaced by the next one.
        if (row.group != nullptr)
            pendingGroup = row.group;
        if (! matches (row, searchText))
            continue;
        if (pendingGroup != nullptr)
        {
            if (! list.empty())
                y += kHeaderGap;
            list.push_back ({ Entry::Kind::header, { x + 2, y, 186, kHeaderHeight }, pendingGroup, -1 });
            y += kHeaderStep;
            pendingGroup = nullptr;
        }
        list.push_back ({ Entry::Kind::page, { x, y, 188, kEntryHeight }, row.title, row.page });
        y += kEntryStep;
    }

    // y is now the full height. Unfiltered it is 12 * 34 + 6 * 20 + 5 * 8 = 568, so with 400
    // visible the scroll runs from -168 to 0; a list that fits gives 0.
    scroll = juce::jlimit (juce::jmin (0, visibleHeight - y), 0, scroll);
    for (auto& e : list)
        e.area.translate (0, top + scroll);
    return list;
}
} // namespace OptionsNav
