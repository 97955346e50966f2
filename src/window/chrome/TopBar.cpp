/*
 * Sets up the top bar's controls, switches their visibility for focus mode and paints the
 * background they sit on. configure and configureInstrumentControls run first, as they add the
 * controls to the window with their texts and clicks. controls then hands references to
 * TopBarLayout::layOut, which decides the bounds and much of the visibility. paintBar reads the
 * resulting positions to draw its dividers, so it depends on a finished layout.
 */
#include "window/chrome/TopBar.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"

namespace
{
// The defaults describe a plain faceplate button, so a call names only what differs. The
// designated initialisers in configure must follow the order of these fields, so moving a field
// breaks those calls.
struct ButtonLook
{
    int icon = IconTextButton::none;
    int style = IconTextButton::faceplate;
    bool mono = false, caret = false;
    juce::uint32 dot = 0;
    const char* tooltip = "";
};

// Whether a button is visible as soon as it is added, or stays hidden until a layout or another
// feature shows it.
enum class Shown
{
    now,
    later
};

/** Gives a top-bar button its text, look, tooltip and click, then adds it to the window. */
void setUpButton (juce::Component& window, IconTextButton& button, const juce::String& text, const ButtonLook& look, std::function<void()> click, Shown shown)
{
    button.setButtonText (text);
    button.icon = look.icon;
    button.style = look.style;
    button.monoFont = look.mono;
    button.dropDown = look.caret;
    button.dotColour = look.dot;
    button.setTooltip (look.tooltip);
    button.onClick = std::move (click);
    // addChildComponent leaves the visible flag alone, and a new JUCE component starts hidden, so
    // a button added for later stays unseen.
    if (shown == Shown::now)
        window.addAndMakeVisible (button);
    else
        window.addChildComponent (button);
}

void setUpSelector (SegmentedControl& selector, const juce::StringArray& segments, int selected)
{
    // The starting segment is written straight to the field before configure installs onChange, so
    // choosing it does not run the mode callback. With four segments, a selected value of 7
    // becomes 3 and -5 becomes -1.
    selector.monoLabels = true;
    selector.insetSelection = true;
    selector.accentSelection = true;
    selector.segments = segments;
    // Below -1 is none; past the end is the last segment.
    selector.selectedIndex = selected < -1 ? -1 : juce::jmin (selected, juce::jmax (1, segments.size()) - 1);
}
} // namespace

void TopBar::configure (juce::Component& w, bool standalone, int sourceMode, int pluginMode, Clicks clicks)
{
    using B = IconTextButton;
    constexpr auto now = Shown::now;
    constexpr auto later = Shown::later;

    // The segment order is the mode number: 0 MIDI, 1 AUD, 2 PLUG, 3 FILE. TopBarLayout::layOut
    // switches on the same numbers, and the tips below follow the same order, so all three must
    // change together.
    setUpSelector (source, { "MIDI", "AUD", "PLUG", "FILE" }, sourceMode);
    source.segmentTips = { "Show what your MIDI inputs play", "Show the sound this computer plays", "Play an instrument: built in or a plug-in", "Play a MIDI file" };
    source.onChange = std::move (clicks.sourceMode);
    w.addAndMakeVisible (source);

    // Index 1, EXT, is the mode in which layOut places the plug-in button; otherwise it places the
    // instrument button and the volume slider.
    setUpSelector (pluginModes, { "INT", "EXT" }, pluginMode);
    pluginModes.segmentTips = { "Built-in instruments", "A plug-in instrument" };
    pluginModes.onChange = std::move (clicks.pluginMode);
    w.addAndMakeVisible (pluginModes);

    setUpButton (w, plugin, "Vital", { .mono = true, .caret = true }, std::move (clicks.plugin), now);
    setUpButton (w, pluginEditor, "Open", { .mono = true }, std::move (clicks.pluginEditor), later);
    setUpButton (w, scan, "Scan", { .icon = B::refresh, .mono = true, .tooltip = "Rescan plugin folders" }, std::move (clicks.scan), later);
    setUpButton (w, midiSource, "MIDI in", { .mono = true, .caret = true, .dot = TopBarLayout::kLiveDot }, std::move (clicks.midiSource), now);
    setUpButton (w, audioOutput, "Audio", { .mono = true, .caret = true, .dot = TopBarLayout::kLiveDot }, std::move (clicks.audioOutput), now);
    // This dot colour is only a start: each layOut call sets it again from the current theme and
    // from whether a file is loaded.
    setUpButton (w, file, "No file", { .mono = true, .caret = true, .dot = LookContext::of (w).theme().textTertiary }, std::move (clicks.file), later);
    // The label is not ASCII, so it is passed as UTF-8 explicitly; juce::String's plain char
    // constructor expects ASCII text.
    setUpButton (w, eject, juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), { .tooltip = "Remove the loaded MIDI file" }, std::move (clicks.eject), later);
    // Its text names the source the overflow stands in for; only the icon shows.
    overflow.iconOnly = true;
    setUpButton (w, overflow, "PLUG", { .icon = B::more, .tooltip = "More" }, std::move (clicks.overflow), later);
    setUpButton (w, layout, "Layout", { .mono = true, .caret = true }, std::move (clicks.layout), now);
    setUpButton (w, save, "Save", { .style = B::filled, .tooltip = "Save layout (Ctrl+S)" }, std::move (clicks.save), now);
    setUpButton (w, edit, "EDIT", { .mono = true }, std::move (clicks.edit), now);
    setUpButton (w, focus, {}, { .icon = B::focus, .tooltip = "Focus mode" }, std::move (clicks.focus), now);

    // Only the standalone shell's window can go full screen.
    fullScreen.icon = B::fullScreen;
    // Icon and style are set even outside the standalone shell, where the button is never added to
    // the window here but is still handed out by controls and mapEntries.
    fullScreen.style = B::faceplate;
    if (standalone)
        setUpButton (w, fullScreen, {}, { .icon = B::fullScreen, .tooltip = "Full screen" }, std::move (clicks.fullScreen), now);

    setUpButton (w, settings, {}, { .icon = B::settings, .tooltip = "Settings" }, std::move (clicks.settings), now);
}

void TopBar::configureInstrumentControls (juce::Component& window)
{
    volume.setSliderStyle (juce::Slider::LinearHorizontal);
    volume.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volume.setRange (0.0, 1.0, 0.01);
    volume.setTooltip ("Volume");
    window.addAndMakeVisible (volume);

    // The empty function overwrites onClick, so a click handler for this button has to be
    // installed after this call.
    setUpButton (window, instrument, "CP80 El. Grand", { .mono = true, .caret = true }, {}, Shown::later);
}

// Edit and layout visibility must be settled here before a layout pass, because layOut only reads
// it and gives a hidden one no space. layOut takes no account of focus mode itself: it shows the
// source selector again, so running it during focus mode undoes part of this hiding.
void TopBar::showForFocus (bool focusMode, bool standalone, bool layoutDirty)
{
    fullScreen.setVisible (standalone && ! focusMode);
    focus.setVisible (true);
    source.setVisible (! focusMode);
    layout.setVisible (! focusMode);

    if (focusMode)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &save, &edit, &settings, &source, &pluginModes, &volume, &instrument, &plugin, &pluginEditor, &scan, &midiSource, &audioOutput, &file, &eject, &overflow })
            c->setVisible (false);
        return;
    }

    // The source's own controls are not brought back here; the next layOut call shows those that
    // belong to the chosen source and fit.
    save.setVisible (layoutDirty);
    edit.setVisible (true);
    settings.setVisible (true);
}

TopBarLayout::Controls TopBar::controls()
{
    // The list is matched by position, and nearly all entries have the same type, so two swapped
    // buttons would still compile and then be laid out in each other's place.
    return { source, pluginModes, volume, instrument, plugin, pluginEditor, scan, midiSource, audioOutput, file, eject, overflow, layout, save, edit, settings, fullScreen, focus };
}

UiMapFile::Entries TopBar::mapEntries()
{
    // The entries point at members of this object, so they are valid only while the bar lives. The
    // strings are lookup keys: renaming one breaks scripts that use it.
    return {
        { "sourceSelector", &source },
        { "pluginModeSelector", &pluginModes },
        { "instrumentButton", &instrument },
        { "pluginButton", &plugin },
        { "midiSourceButton", &midiSource },
        { "audioOutputButton", &audioOutput },
        { "fileButton", &file },
        { "overflowButton", &overflow },
        { "layoutButton", &layout },
        { "saveButton", &save },
        { "editButton", &edit },
        { "settingsButton", &settings },
        { "fullScreenButton", &fullScreen },
        { "focusButton", &focus },
    };
}

void TopBar::paintBar (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> bar, int windowWidth) const
{
    const auto& theme = look.theme();
    g.setColour (juce::Colour (theme.chromeBar));
    g.fillRect (bar);
    // The hairline takes the bar's own bottom row, so it has to be painted after the background.
    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);

    g.setColour (ReadableText::markOn (juce::Colour (theme.accent), juce::Colour (theme.chromeBar)));
    // The mark covers x 12 to 20 from the bar's left edge, and the name starts at 27, which leaves
    // a 7 px gap.
    g.fillRoundedRectangle ((float) bar.getX() + 12.0f, (float) (bar.getY() + bar.getHeight() / 2 - 4), 8.0f, 8.0f, 2.0f);

    if (windowWidth >= TopBarLayout::kNarrowBelow)
    {
        g.setColour (juce::Colour (theme.textPrimary));
        // TopBarLayout::logoWidth measures this text in the same font and size and hides it below
        // the same width, so a change here needs one there too.
        g.setFont (look.uiMonoFont (13.0f, 600).withExtraKerningFactor (0.02f));
        g.drawText ("TONARIUM", bar.getX() + 27, bar.getY(), juce::jmax (0, bar.getWidth() - 39), bar.getHeight(), juce::Justification::centredLeft, false);
    }

    g.setColour (juce::Colour (theme.chromeDivider));
    // Each divider stands 7 px left of its control, 18 px high and centred on the bar; a hidden
    // control gets none. A selector at x 200 puts the line at 193.
    for (const auto* control : { static_cast<const juce::Component*> (&source), static_cast<const juce::Component*> (&focus) })
        if (control->isVisible())
            g.fillRect (control->getX() - 7, bar.getY() + bar.getHeight() / 2 - 9, 1, 18);
}
