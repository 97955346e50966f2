// The window's side of layouts: the built-in and named layouts, the layout-level state every
// layout file carries.

#include "base/TonariumLog.h"
#include "canvas/CarriedXml.h"
#include "canvas/WidgetFrame.h"
#include "engine/PluginProcessor.h"
#include "look/HarmoFonts.h"
#include "music/NoteNames.h"
#include "window/PluginEditor.h"
#include "window/layout/ProcessWideSettings.h"

namespace
{
/** Root attributes the canvas writes itself, and those older files carry that belong to the
    preferences or the shell now: the window carries none of them on. */
bool isOwnedElsewhere (const juce::Identifier& name)
{
    static const juce::Identifier names[] { "cols", "rows", "width", "height", "winX", "winY", "glowEnabled", "glowAmount", "globalFont", "noteNames" };
    return std::find (std::begin (names), std::end (names), name) != std::end (names);
}
} // namespace

//==============================================================================
// Layout-level state

void AudioPluginAudioProcessorEditor::installLayoutHooks()
{
    canvas->writeLayoutExtras = [this] (juce::XmlElement& root, bool withWindowSize)
    { writeLayoutState (root, withWindowSize); };
    canvas->readLayoutExtras = [this] (const juce::XmlElement& root)
    { readLayoutState (root); };
    canvas->onRestoreWindowSize = [this] (int width, int height)
    { resolveLayoutSize (width, height); };
}

LayoutLevelState::WindowValues AudioPluginAudioProcessorEditor::windowValues() const
{
    return { noteFont, uiSize, uiScale, sourceMode, liveSourceMode, pluginMode, aspectRatio, canvas != nullptr ? canvas->gutter : 0 };
}

void AudioPluginAudioProcessorEditor::writeLayoutState (juce::XmlElement& root, bool withWindowSize)
{
    LayoutLevelState::write (root, withWindowSize, windowValues(), audioProcessor, standalone, unrestoredPluginState.get());

    // What later window code interprets, or a newer version wrote, goes on as it was read.
    if (layoutExtras != nullptr)
        CarriedXml::addMissing (*layoutExtras, root);
}

void AudioPluginAudioProcessorEditor::readLayoutState (const juce::XmlElement& root)
{
    layoutExtras = std::make_unique<juce::XmlElement> ("LayoutExtras");
    for (int i = 0; i < root.getNumAttributes(); ++i)
        if (const juce::Identifier name (root.getAttributeName (i)); ! isOwnedElsewhere (name))
            layoutExtras->setAttribute (name, root.getAttributeValue (i));
    for (const auto* child : root.getChildIterator())
        if (! child->hasTagName ("Widget") && ! (standalone && child->hasTagName ("Audio")))
            layoutExtras->addChildElement (new juce::XmlElement (*child));

    auto values = windowValues();
    if (auto handedOver = LayoutLevelState::read (root, values, audioProcessor, standalone))
        unrestoredPluginState = std::move (handedOver);

    noteFont = values.noteFont;
    uiSize = values.uiSize;
    uiScale = values.uiScale;
    sourceMode = values.sourceMode;
    liveSourceMode = values.liveSourceMode;
    pluginMode = values.pluginMode;
    applyAspectRatio (values.aspectRatio, false);

    canvas->gutter = values.gutter;
    canvas->relayout();
    canvas->repaint();

    refreshInstrumentButton();
    reapplyLookAndBehaviour();
}

void AudioPluginAudioProcessorEditor::reapplyLookAndBehaviour()
{
    applyProcessWideSettings (audioProcessor, lookContext);
    HarmoFonts::setWidgetFamily (noteFont);
    lookAndFeel.applyTheme();
    // Once the window is hooked up, the process-wide look-and-feel draws it and every stock
    // control made without one of ours, so it follows the theme too.
    if (hierarchyStepsPosted)
    {
        HarmoLookAndFeel::instance().applyTheme();
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->repaint();
    }
    canvas->colorTheme = audioProcessor.prefs().values().look.vizColorMap;

    if (constructed)
    {
        sendLookAndFeelChange();
        resized();
        for (auto* frame : canvas->frames)
            if (frame->widget != nullptr)
                frame->widget->repaint();
        applySourceMode();
    }

    repaint();
}

void AudioPluginAudioProcessorEditor::resolveLayoutSize (int width, int height)
{
    auto* window = getTopLevelComponent();
    const auto bounds = window != nullptr && window->isOnDesktop() ? window->getScreenBounds() : juce::Rectangle<int>();
    const auto result = LayoutLevelState::resolve (width, height, aspectRatio, layoutDisplays(), bounds);

    if (result.replaced)
    {
        TonariumLog::write (result.logLine);
        scheduleLayoutSave();
    }

    if (result.target.x <= 0 || result.target.y <= 0)
        return;

    layoutContentSize = result.target;
    lastContentSize = result.target;

    if (constructed)
        applyContentSize (result.target.x, result.target.y, true);
}

//==============================================================================
// Named layouts

void AudioPluginAudioProcessorEditor::updateLayoutButton()
{
    const auto& name = layoutController->activeName();
    const auto text = (name.isNotEmpty() ? name : juce::String ("Layout")).toUpperCase();
    if (layoutButton.getButtonText() != text)
        layoutButton.setButtonText (text);

    saveButton.setVisible (layoutController->isDirty() && ! chromeFocus);
    resized();
}

void AudioPluginAudioProcessorEditor::showLayoutMenu()
{
    const auto state = layoutController->menuState();
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safe (this);

    LayoutMenu::toPopupMenu (LayoutMenu::build (state))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&layoutButton),
                        [safe, names = state.names] (int result)
                        {
                            if (safe != nullptr)
                                safe->layoutController->menuChosen (result, names);
                        });
}
