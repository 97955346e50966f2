#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The options panel's page table and its navigation column: which pages a search keeps, and
    where their entries and group headers lie. [[ message_thread ]] */
namespace OptionsNav
{
struct Row
{
    const char* group; // null: the same group as the row above
    int page;
    const char* title;
    const char* subtitle;
    const char* keywords;
};

constexpr int kNumPages = 12;
extern const std::array<Row, kNumPages> kNav;

/** Page numbers, as the table orders them. */
enum Page : int
{
    devices = 0,
    metronome,
    audioRecording,
    video,
    detection,
    chordDefinitions,
    interface,
    meterGradient,
    textAndNotes,
    layout,
    statusBar,
    support
};

/** Whether a row stays for a search: every token of the (trimmed, lower-cased) search text
    occurs in the row's title or keywords. Subtitles are not searched. */
bool matches (const Row& row, const juce::String& searchText);

struct Entry
{
    enum class Kind
    {
        page,
        header
    };
    Kind kind = Kind::page;
    juce::Rectangle<int> area;
    juce::String text;
    int page = -1;
};

/** The filtered list, laid out from the top of the column at (x, top); empty when nothing stays.
    `scroll` is clamped so the list neither leaves a gap above nor scrolls past its end within
    `visibleHeight`. */
std::vector<Entry> entries (const juce::String& searchText, int x, int top, int visibleHeight, int& scroll);

/** The page entries a search keeps, in order. */
std::vector<int> pagesFor (const juce::String& searchText);
} // namespace OptionsNav
