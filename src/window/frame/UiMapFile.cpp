/*
 * Every 100 ms a timer turns the listed components, the items of open pop-up menus and the given
 * facts into tab-separated lines of name, screen rectangle and text. Components that cannot be
 * seen are dropped, and a segmented control becomes one line per segment. The file is replaced
 * only when the text differs from the last one written.
 */
#include "window/frame/UiMapFile.h"

#include "look/SegmentedControl.h"

#include <map>

namespace
{
constexpr int kIntervalMs = 100;

void addLine (juce::String& out, const juce::String& name, juce::Rectangle<int> screen, const juce::String& text)
{
    // Tabs and line ends in a text would break the line format.
    const auto clean = text.replaceCharacters ("\t\r\n", "   ");
    out << name << '\t' << screen.getX() << '\t' << screen.getY() << '\t' << screen.getWidth() << '\t' << screen.getHeight() << '\t' << clean << '\n';
}

// Component::isShowing() asks the window system whether the window is minimised, a round trip to
// the display (and under no window manager an X error) for every control at every tick: the map
// asks once per window.
using Minimised = std::map<juce::ComponentPeer*, bool>;

// A component counts as showing when it and all its parents are visible, it sits in a native
// window that is not minimised, and its bounds are not empty.
bool showingOnScreen (juce::Component& c, Minimised& minimised)
{
    for (auto* level = &c; level != nullptr; level = level->getParentComponent())
        if (! level->isVisible())
            return false;
    auto* peer = c.getPeer();
    if (peer == nullptr || c.getLocalBounds().isEmpty())
        return false;
    // The false is a placeholder: only a peer new to the map is asked, so twenty controls in one
    // window cost one query.
    auto [known, added] = minimised.try_emplace (peer, false);
    if (added)
        known->second = peer->isMinimised();
    return ! known->second;
}

juce::String textOf (juce::Component& c)
{
    // Buttons, labels and combo boxes are tooltip clients too, so their own text has to be tried
    // before the tooltip.
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        return combo->getText();
    if (auto* tooltip = dynamic_cast<juce::TooltipClient*> (&c))
        if (auto tip = tooltip->getTooltip(); tip.isNotEmpty())
            return tip;
    return c.getTitle();
}

void describeSegments (juce::String& out, const juce::String& name, SegmentedControl& selector)
{
    // Each segment is the run of positions segmentAt maps to it.
    const auto area = selector.getScreenBounds();
    int start = 0;
    // x runs one past the last pixel so that the final run is closed as well. With width 90 and
    // three equal segments, runs end at x = 30, 60 and 90, giving starts 0, 30 and 60.
    for (int x = 1; x <= selector.getWidth(); ++x)
    {
        const int segment = selector.segmentAt ((float) start + 0.5f);
        if (x < selector.getWidth() && selector.segmentAt ((float) x + 0.5f) == segment)
            continue;
        if (juce::isPositiveAndBelow (segment, selector.segments.size()))
            addLine (out, name + "." + juce::String (segment), area.withX (area.getX() + start).withWidth (x - start), selector.segments[segment]);
        start = x;
    }
}

void describeMenuItems (juce::String& out, juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible())
            continue;
        // A menu item ends the descent; any other visible child is searched, since items may sit
        // several levels down.
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
            addLine (out, "menuItem", child->getScreenBounds(), handler->getTitle());
        else
            describeMenuItems (out, *child);
    }
}
} // namespace

UiMapFile::UiMapFile (juce::File fileToWrite, std::function<Entries()> lister, std::function<Facts()> factLister)
    : file (std::move (fileToWrite))
    , entries (std::move (lister))
    , facts (std::move (factLister))
{
    startTimer (kIntervalMs);
}

UiMapFile::~UiMapFile()
{
    stopTimer();
}

juce::String UiMapFile::describe (const Entries& entries, const Facts& facts)
{
    juce::String out;
    // Lives for one call, so each window's minimised state is asked afresh at the next tick.
    Minimised minimised;
    for (const auto& [name, component] : entries)
    {
        if (component == nullptr || ! showingOnScreen (*component, minimised))
            continue;
        if (auto* selector = dynamic_cast<SegmentedControl*> (component))
            describeSegments (out, name, *selector);
        else
            addLine (out, name, component->getScreenBounds(), textOf (*component));
    }

    // JUCE names its pop-up menu windows "menu"; other windows are left alone.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible() && window->getName() == "menu")
            describeMenuItems (out, *window);

    for (const auto& [name, text] : facts)
        addLine (out, name, {}, text);
    return out;
}

std::unique_ptr<UiMapFile> UiMapFile::fromEnvironment (std::function<Entries()> lister, std::function<Facts()> factLister)
{
    const auto path = juce::SystemStats::getEnvironmentVariable (kEnvironmentVariable, {});
    // Without an absolute path there is no object, and so no timer.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return nullptr;
    return std::make_unique<UiMapFile> (juce::File (path), std::move (lister), std::move (factLister));
}

void UiMapFile::timerCallback()
{
    const auto now = describe (entries(), facts());
    if (now == written)
        return;

    // The text goes to a sibling first, so the real name is never given to a half-written file.
    // written changes only after both steps succeed, so a failed write is tried again at the next
    // tick.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
    if (temporary.replaceWithText (now, false, false, "\n") && temporary.moveFileTo (file))
        written = now;
}
