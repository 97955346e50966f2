#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LookContext;

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

/** A widget settings editor the inspector can size: it reports after every relayout, so the
    host re-reads its height. [[ message_thread ]]
*/
class SettingsEditorBase : public juce::Component
{
public:
    /** Called after every relayout; empty until the host sets it. */
    std::function<void()> onHeightChanged;

    /** Ties the editor's row callbacks to the component they write into (the widget): once that
        is deleted, user actions on the rows reach no callback. Without a subject every callback
        runs. */
    void watchSubject (juce::Component* subject);

    /** True when a subject was given and has been deleted since. */
    bool subjectGone() const { return watching && subject == nullptr; }

private:
    juce::Component::SafePointer<juce::Component> subject;
    bool watching = false;
};

/** The editor every canvas widget builds for its own settings: a column of group headings and
    captioned rows (choices, sliders, switches) whose callbacks write straight into the widget.

    Rows are never removed; a row's index is its handle. A row can depend on another
    (`setParentRow`): it shows only while its parent shows and, when the parent is a switch,
    while that switch is on. The stack owns every label and control it creates.
    [[ message_thread ]]
*/
class SettingsStack : public SettingsEditorBase
{
public:
    struct Row
    {
        juce::Label* label = nullptr;       // caption; null for a group row
        juce::Component* control = nullptr; // ComboBox, Slider or ToggleSwitch; null for a group row
        juce::Label* valueBox = nullptr;    // a slider's formatted value; null without a formatter
        bool visible = true;
        bool isGroup = false;
        bool hasDependents = false;
        int parentRow = -1;
        juce::String title; // group rows only
        int top = 0;        // written by resized
        bool firstGroup = false;
    };

    static constexpr int kMinWidth = 220;
    static constexpr int kGroupHeight = 30;
    static constexpr int kRowHeight = 40;

    SettingsStack() = default;
    ~SettingsStack() override;

    /** Each add operation appends a row, resizes the stack to fit and returns the row's index. */
    int addGroup (const juce::String& title);
    /** Item i gets id i + 1; an empty text is skipped but keeps its id. `onChange` gets the
        picked item's index. */
    int addChoice (const juce::String& label, juce::StringArray items, int selected, std::function<void (int)> onChange);
    /** `onChange` on every change; `onCommit` once per mouse gesture (at its end) or at once for
        changes without a held button. A value box shows `format` of the value when given. */
    int addSlider (const juce::String& label, double min, double max, double step, double value, std::function<void (double)> onChange, std::function<void()> onCommit, std::function<juce::String (double)> format);
    int addToggle (const juce::String& label, bool initial, std::function<void (bool)> onChange);

    /** Width at least kMinWidth, height from the shown rows. */
    void sizeToFit();
    void setChoiceItems (int row, const juce::StringArray& items, int selected);
    /** sizeToFit, resized, then onHeightChanged. */
    void relayout();
    void setParentRow (int row, int parentRow);
    void setRowVisible (int row, bool visible);
    /** Several rows at once, each to its own flag: one relayout, and so one onHeightChanged,
        when any of them changed; none otherwise. */
    void setRowsVisible (std::initializer_list<std::pair<int, bool>> changes);
    void setRowEnabled (int row, bool enabled);
    void setRowLabel (int row, const juce::String& text);

    /** True when the row's own flag is set and every row up its parent chain shows, with each
        switch parent on. */
    bool isRowShown (int row) const;

    const std::vector<Row>& getRows() const { return rows; }

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override; // the rows take the colours and fonts of their new surroundings
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool validRow (int row) const { return row >= 0 && row < (int) rows.size(); }
    juce::Label* makeLabel (const juce::String& text);
    void adopt (std::unique_ptr<juce::Component> component);
    int appendRow (Row row);
    static void applyLook (Row& row, const LookContext& look); // colours and fonts
    void layoutControlRow (Row& row, int y);

    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStack)
};

/** The two backdrop switches many widgets share; the widget stores them as "showBg" and
    "showGuides". */
struct BackdropOptions
{
    bool showBg = true;
    bool showGuides = true;
};

/** Adds "Background" and, with `withGuides`, "Guides": each flip stores into `options`, repaints
    `owner` and calls `onChanged`. Nothing is written once `owner` has been deleted, since
    `options` lives in it. */
void addBackdropRows (SettingsStack& stack, BackdropOptions& options, juce::Component& owner, const std::function<void()>& onChanged, bool withGuides);
