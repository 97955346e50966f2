// The window's side of layouts: the built-in and named layouts, the layout-level state every
// layout file carries, the canvas's palette, inspector and type defaults, and chord labels.

#include "base/TonariumLog.h"
#include "canvas/CarriedXml.h"
#include "canvas/WidgetFrame.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/HarmoFonts.h"
#include "music/ChordDictionary.h"
#include "music/NoteNames.h"
#include "online/TonariumAnalytics.h"
#include "uisettings/UiSettings.h"
#include "window/PluginEditor.h"
#include "window/chrome/WidgetStyle.h"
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

constexpr int kChordDefinitionsPage = 5;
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
    return { noteFont, uiSize, uiScale, (int) play.sourceMode(), (int) play.liveSourceMode(), (int) play.pluginMode(), chromeController.window().aspectRatio(), canvas != nullptr ? canvas->gutter : 0 };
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
    play.restoreModes ((PlayController::SourceMode) values.sourceMode, (PlayController::SourceMode) values.liveSourceMode, (PlayController::PluginMode) values.pluginMode);
    chromeController.window().applyAspectRatio (values.aspectRatio, false);

    canvas->gutter = values.gutter;
    canvas->relayout();
    canvas->repaint();

    play.refreshInstrumentButton();
    reapplyLookAndBehaviour();
}

void AudioPluginAudioProcessorEditor::reapplyLookAndBehaviour()
{
    applyProcessWideSettings (audioProcessor, lookContext);
    lookContext.values().widgetFamily = noteFont;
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
    canvas->colorTheme = UiSettings::of (audioProcessor.prefs().values()).look.vizColorMap;

    if (constructed)
    {
        sendLookAndFeelChange();
        resized();
        for (auto* frame : canvas->frames)
            if (frame->widget != nullptr)
                frame->widget->repaint();
        play.applySourceMode();
    }

    repaint();
}

void AudioPluginAudioProcessorEditor::resolveLayoutSize (int width, int height)
{
    auto* window = getTopLevelComponent();
    const auto bounds = window != nullptr && window->isOnDesktop() ? window->getScreenBounds() : juce::Rectangle<int>();
    const auto result = LayoutLevelState::resolve (width, height, chromeController.window().aspectRatio(), layoutDisplays(), bounds);

    if (result.replaced)
    {
        TonariumLog::write (result.logLine);
        scheduleLayoutSave();
    }

    if (result.target.x <= 0 || result.target.y <= 0)
        return;

    chromeController.window().setLayoutContentSize (result.target, constructed);
}

//==============================================================================
// Named layouts

void AudioPluginAudioProcessorEditor::updateLayoutButton()
{
    const auto& name = layoutController->activeName();
    const auto text = (name.isNotEmpty() ? name : juce::String ("Layout")).toUpperCase();
    if (topBar().layoutButton().getButtonText() != text)
        topBar().layoutButton().setButtonText (text);

    topBar().saveButton().setVisible (layoutController->isDirty() && ! chromeController.chromeFocus());
    resized();
}

void AudioPluginAudioProcessorEditor::showLayoutMenu()
{
    const auto state = layoutController->menuState();
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> safe (this);

    LayoutMenu::toPopupMenu (LayoutMenu::build (state))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&topBar().layoutButton()),
                        [safe, names = state.names] (int result)
                        {
                            if (safe != nullptr)
                                safe->layoutController->menuChosen (result, names);
                        });
}

//==============================================================================
// Canvas hosting

void AudioPluginAudioProcessorEditor::addWidgetFromPalette (const juce::String& type)
{
    if (canvas == nullptr)
        return;

    if (const auto* info = builtInWidgetTypes().find (type))
    {
        canvas->pushUndo();
        const auto gw = (float) info->defaultW, gh = (float) info->defaultH;
        const auto gx = juce::jmax (0.0f, ((float) canvas->cols - gw) / 2.0f);
        const auto gy = juce::jmax (0.0f, ((float) canvas->rows - gh) / 2.0f);

        if (auto* widget = canvas->addWidget (type, gx, gy, gw, gh, {}))
        {
            if (const auto* defaults = canvas->typeDefaults ? canvas->typeDefaults (type) : nullptr)
            {
                widget->readSettings (*defaults);
                WidgetStyle::apply (*widget, *defaults);
            }

            canvas->relayout();
            canvas->saveToFile();
            canvas->selection.clearQuick();
            canvas->selection.add (canvas->frames.getLast());
            canvas->refreshSelectionState();
        }
    }

    setLayoutDirty (true);
    TonariumAnalytics::track ("widget_added", "widget", type);
}

void AudioPluginAudioProcessorEditor::setPaletteOpen (bool open)
{
    if (! open || canvas == nullptr || ! canvas->editMode)
    {
        closePalette();
        resized();
        return;
    }

    paletteOpen = true;
    palette.setVisible (true);
    editBar.addButton.style = IconTextButton::filled;
    editBar.addButton.repaint();
    palette.toFront (false);
    resized();
}

//==============================================================================
// Inspector and type defaults

void AudioPluginAudioProcessorEditor::showInspectorFor (VizWidget* widget, const juce::String& type, const juce::String& font)
{
    std::unique_ptr<juce::Component> settings;
    if (widget != nullptr)
        settings = widget->createSettingsEditor ([this]
                                                 {
                                                     canvas->saveToFile();
                                                     setLayoutDirty (true); });

    const auto* info = builtInWidgetTypes().find (type);
    inspector.show (info != nullptr ? builtInWidgetTypes().titleOf (type) : type, font, std::move (settings), widget);
    inspector.setVisible (true);
    inspector.toFront (false);
    resized();
}

VizWidget* AudioPluginAudioProcessorEditor::singleSelectedWidget() const
{
    if (canvas == nullptr || canvas->selection.size() != 1)
        return nullptr;
    return canvas->selection.getFirst()->widget.get();
}

void AudioPluginAudioProcessorEditor::editSelectedWidget (const std::function<void (VizWidget&)>& edit)
{
    auto* widget = singleSelectedWidget();
    if (widget == nullptr)
        return;

    canvas->pushSettingsUndo();
    edit (*widget);
    canvas->saveToFile();
    if (canvas->onLayoutChanged)
        canvas->onLayoutChanged();
}

void AudioPluginAudioProcessorEditor::wireInspectorEdits()
{
    inspector.onFontChanged = [this] (const juce::String& family)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setFont (w, family); }); };
    inspector.onGlowChanged = [this] (int mode, float amount)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setGlow (w, mode, amount); }); };
    inspector.onMidiDeviceChanged = [this] (juce::String id, juce::String name)
    { editSelectedWidget ([&] (VizWidget& w)
                          { w.setDevice (id, name); }); };
    inspector.onNoteNamesChanged = [this] (int style)
    { editSelectedWidget ([&] (VizWidget& w)
                          { WidgetStyle::setNoteNames (w, style); }); };
    inspector.onAccentChanged = [this] (juce::String paint)
    { editSelectedWidget ([&] (VizWidget& w)
                          { w.setAccentOverride (paint); }); };
    inspector.onDuplicate = [this]
    { duplicateSelected(); };
    inspector.onSaveAsDefault = [this]
    {
        auto* widget = singleSelectedWidget();
        if (widget == nullptr)
            return;
        const auto& type = canvas->selection.getFirst()->type;
        juce::XmlElement settings (juce::XmlElement::isValidXmlName (type) ? type : juce::String ("Widget"));
        widget->writeSettings (settings);
        widget->stripFromDefaults (settings);
        writeStyleForDefaults (*widget, settings);
        if (canvas->onSaveTypeDefaults)
            canvas->onSaveTypeDefaults (type, settings);
    };
    inspector.onPreferredHeightChanged = [this]
    { resized(); };
}

void AudioPluginAudioProcessorEditor::storeTypeDefaults (const juce::String& type, const juce::XmlElement& settings)
{
    UiSettings::of (audioProcessor.prefs().edit()).canvas.setWidgetDefaults (type, settings);
    audioProcessor.prefs().save();

    const auto* info = builtInWidgetTypes().find (type);
    recordOverlay.showToast ("Saved as the default " + (info != nullptr ? builtInWidgetTypes().titleOf (type).toLowerCase() : type), 3000);
}

const juce::XmlElement* AudioPluginAudioProcessorEditor::storedTypeDefaults (const juce::String& type) const
{
    if (const auto& store = UiSettings::of (audioProcessor.prefs().values()).canvas.widgetDefaults)
        for (const auto* child : store->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (type))
                return child;
    return nullptr;
}

void AudioPluginAudioProcessorEditor::duplicateSelected()
{
    if (canvas == nullptr || canvas->selection.isEmpty())
        return;

    canvas->pushUndo();
    const auto originals = canvas->selection;

    for (const auto* frame : originals)
    {
        const auto place = [] (float p, float size, int cells)
        { return p + 1.0f < 0.0f ? 0.0f : juce::jmin (p + 1.0f, (float) cells - size); };

        const auto* source = frame->widget.get();
        auto* copy = canvas->addWidget (frame->type, juce::jmax (0.0f, place (frame->gx, frame->gw, canvas->cols)), juce::jmax (0.0f, place (frame->gy, frame->gh, canvas->rows)), frame->gw, frame->gh, source != nullptr ? source->fontFamily : juce::String());

        if (copy == nullptr || source == nullptr)
            continue;

        juce::XmlElement settings ("Widget");
        source->writeSettings (settings);
        copy->readSettings (settings);
        WidgetStyle::setGlow (*copy, source->glowMode, source->glowAmount);
        copy->setAccentOverride (source->accentText);
        WidgetStyle::setNoteNames (*copy, source->noteNames);
        copy->setDevice (source->deviceId, source->deviceName);
    }

    canvas->relayout();
    canvas->saveToFile();
    if (canvas->onLayoutChanged)
        canvas->onLayoutChanged();
}

//==============================================================================
// Chord labels

void AudioPluginAudioProcessorEditor::openChordLabelDialog (const std::vector<int>& notes, const ChordDefinition* existing)
{
    play.feed().disarmCapture();
    std::optional<ChordDefinition> stored;
    if (existing != nullptr)
        stored = *existing;
    zirovUzielDialog.show (notes, stored, lookContext.chordDisplay().noteNameStyle, UiSettings::of (audioProcessor.prefs().values()).chords.globalKeyIndex);
    zirovUzielDialog.setBounds (getLocalBounds());
    zirovUzielDialog.toFront (true);
}

void AudioPluginAudioProcessorEditor::handleChordLabelRequest (const VizWidget::ZirovUzielRequest& request)
{
    using Action = VizWidget::ZirovUzielRequest::Action;
    const auto mask = ChordDictionary::maskFor (request.notes);

    switch (request.action)
    {
        case Action::newLabel:
            if (mask != 0)
                openChordLabelDialog (request.notes, nullptr);
            return;
        case Action::editLabel:
            if (mask != 0)
                if (const auto* found = ChordDictionary::definitionFor (*lookContext.chordDisplay().definitions, mask))
                {
                    const auto copy = *found;
                    openChordLabelDialog (request.notes, &copy);
                }
            return;
        case Action::adoptReading:
        {
            auto list = UiSettings::of (audioProcessor.prefs().values()).chords.chordDefinitions;
            ChordDictionary::adopt (list, request.definition);
            applyChordDefinitions (std::move (list));
            return;
        }
        case Action::switchOff:
        {
            auto list = UiSettings::of (audioProcessor.prefs().values()).chords.chordDefinitions;
            for (auto& d : list)
                if (d.mask == request.definition.mask)
                    d.on = false;
            applyChordDefinitions (std::move (list));
            return;
        }
        case Action::openDefinitions:
            openOptions (kChordDefinitionsPage);
            return;
    }
}

void AudioPluginAudioProcessorEditor::adoptChordDefinition (const ChordDefinition& definition, bool sessionOnly)
{
    auto adopted = definition;
    adopted.session = sessionOnly;

    auto list = UiSettings::of (audioProcessor.prefs().values()).chords.chordDefinitions;
    ChordDictionary::adopt (list, adopted);
    applyChordDefinitions (std::move (list));
    play.feed().disarmCapture();
}

void AudioPluginAudioProcessorEditor::applyChordDefinitions (std::vector<ChordDefinition> definitions)
{
    UiSettings::of (audioProcessor.prefs().edit()).chords.chordDefinitions = definitions;
    // A new snapshot of the list: the music feed sees it change, so the next frame rebuilds the
    // music state and shows the new label without the notes changing.
    lookContext.setChordDefinitions (std::move (definitions));
    audioProcessor.prefs().save();
}
