/*
 * Turns chord-label requests and key choices into changes of the stored preferences, then hands
 * the same values to the look context or the canvas. Requests that change the list and saves from
 * the label dialog both end in applyDefinitions, which replaces the whole list of definitions at
 * once. A key chosen by the user goes through setGlobalKey and one found at start through
 * applyStoredKey; both finish by setting the canvas and calling the showKey hook. The callbacks
 * installed on the canvas and the dialog last exactly as long as the controller.
 */
#include "window/layout/ChordDisplayController.h"

#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/LookContext.h"
#include "music/ChordDictionary.h"
#include "uisettings/UiSettings.h"
#include "widgets/harmony/ZirovUzielDialog.h"

ChordDisplayController::ChordDisplayController (PrefsService& prefsService, LookContext& lookContext, WidgetCanvas& widgetCanvas, ZirovUzielDialog& chordLabelDialog, Hooks controllerHooks)
    : prefs (prefsService)
    , look (lookContext)
    , canvas (widgetCanvas)
    , labelDialog (chordLabelDialog)
    , hooks (std::move (controllerHooks))
{
    canvas.onGlobalKeyChanged = [this] (int keyIndex)
    { setGlobalKey (keyIndex); };
    canvas.onZirovUzielRequest = [this] (const VizWidget::ZirovUzielRequest& request)
    { handleRequest (request); };

    labelDialog.onSave = [this] (const ChordDefinition& definition, bool sessionOnly)
    { adopt (definition, sessionOnly); };
    labelDialog.onCancel = [this]
    {
        // The feed is told to stop waiting first, so a chord played after the dialog has gone is
        // not taken for a label.
        if (hooks.disarmCapture != nullptr)
            hooks.disarmCapture();
        labelDialog.setVisible (false);
    };
    labelDialog.onRecapture = [this]
    {
        // Unlike a cancel, this leaves the feed waiting: the dialog steps aside until the chord
        // has been played again.
        if (hooks.recapture != nullptr)
            hooks.recapture();
        labelDialog.setVisible (false);
    };
}

ChordDisplayController::~ChordDisplayController()
{
    // The canvas and the dialog outlive the controller and these callbacks capture this, so
    // leaving them set would let a later event call into a destroyed object.
    canvas.onGlobalKeyChanged = nullptr;
    canvas.onZirovUzielRequest = nullptr;
    labelDialog.onSave = nullptr;
    labelDialog.onCancel = nullptr;
    labelDialog.onRecapture = nullptr;
}

void ChordDisplayController::handleRequest (const VizWidget::ZirovUzielRequest& request)
{
    using Action = VizWidget::ZirovUzielRequest::Action;
    // A zero mask means the notes give nothing to label, and the two dialog actions then do
    // nothing. The adopt and switch-off actions ignore this mask and use the definition carried in
    // the request.
    const auto mask = ChordDictionary::maskFor (request.notes);

    switch (request.action)
    {
        case Action::newLabel:
            if (mask != 0)
                openDialog (request.notes, nullptr);
            return;
        case Action::editLabel:
            if (mask != 0)
                if (const auto* found = ChordDictionary::definitionFor (*look.chordDisplay().definitions, mask))
                {
                    // The pointer leads into the list the look context holds. A copy keeps the
                    // definition valid whatever happens to that list while the dialog opens.
                    const auto copy = *found;
                    openDialog (request.notes, &copy);
                }
            return;
        case Action::adoptReading:
        {
            // The stored list is copied, changed and passed on whole, so the preferences and the
            // look context receive the same finished list.
            auto list = UiSettings::of (prefs.values()).chords.chordDefinitions;
            ChordDictionary::adopt (list, request.definition);
            applyDefinitions (std::move (list));
            return;
        }
        case Action::switchOff:
        {
            auto list = UiSettings::of (prefs.values()).chords.chordDefinitions;
            // Matching definitions stay in the list with their flag off, so the label is kept for
            // later and not deleted.
            for (auto& d : list)
                if (d.mask == request.definition.mask)
                    d.on = false;
            applyDefinitions (std::move (list));
            return;
        }
        case Action::openDefinitions:
            if (hooks.openOptions != nullptr)
                hooks.openOptions (kChordDefinitionsPage);
            return;
    }
}

void ChordDisplayController::openDialog (const std::vector<int>& notes, const ChordDefinition* existing)
{
    if (hooks.disarmCapture != nullptr)
        hooks.disarmCapture();
    // Stays empty for a new label, which is how the dialog is told that there is no definition to
    // start from.
    std::optional<ChordDefinition> stored;
    if (existing != nullptr)
        stored = *existing;
    labelDialog.show (notes, stored, look.chordDisplay().noteNameStyle, UiSettings::of (prefs.values()).chords.globalKeyIndex);
    // The dialog covers the window it was added to.
    if (auto* window = labelDialog.getParentComponent())
        labelDialog.setBounds (window->getLocalBounds());
    labelDialog.toFront (true);
}

void ChordDisplayController::adopt (const ChordDefinition& definition, bool sessionOnly)
{
    auto adopted = definition;
    // The choice made in the dialog replaces whatever session flag the definition came with.
    adopted.session = sessionOnly;

    auto list = UiSettings::of (prefs.values()).chords.chordDefinitions;
    ChordDictionary::adopt (list, adopted);
    applyDefinitions (std::move (list));
    if (hooks.disarmCapture != nullptr)
        hooks.disarmCapture();
}

void ChordDisplayController::applyDefinitions (std::vector<ChordDefinition> definitions)
{
    // Copied here because the next call moves the vector away; in the opposite order the
    // preferences would be given a moved-from list.
    UiSettings::of (prefs.edit()).chords.chordDefinitions = definitions;
    // A new snapshot of the list: the music feed sees it change, so the next frame rebuilds the
    // music state and shows the new label without the notes changing.
    look.setChordDefinitions (std::move (definitions));
    prefs.save();
}

void ChordDisplayController::setGlobalKey (int keyIndex)
{
    // Out-of-range keys go to the nearest end: 30 becomes 23 and -1 becomes 0. A negative value,
    // which applyStoredKey reads as no key stored, can therefore not come from here.
    const int key = juce::jlimit (0, 23, keyIndex);
    UiSettings::of (prefs.edit()).chords.globalKeyIndex = key;
    canvas.setGlobalKeyIndex (key);
    showKey (key);
}

void ChordDisplayController::applyStoredKey()
{
    const int stored = UiSettings::of (prefs.values()).chords.globalKeyIndex;
    int key = stored;

    if (key < 0)
    {
        // Zero stands unless a widget offers a key. The first answer of zero or more wins in frame
        // order: answers of -1, 7 and 3 give 7. Frames without a widget are passed over.
        key = 0;
        for (const auto* frame : canvas.frames)
            if (frame->widget != nullptr)
                if (const int answer = frame->widget->getGlobalKey(); answer >= 0)
                {
                    key = answer;
                    break;
                }
    }

    // The preferences are opened for editing only when the search has settled on a key that was
    // not stored before.
    if (key != stored)
        UiSettings::of (prefs.edit()).chords.globalKeyIndex = key;
    canvas.setGlobalKeyIndex (key);
    showKey (key);
}

void ChordDisplayController::showKey (int key)
{
    if (hooks.showKey != nullptr)
        hooks.showKey (key);
}
