/*
 * Connects the capture stage, the editor and the definitions list of the chord page. A user action
 * first moves definitionStage to its new mode, then fills the editor if one opens, and last asks
 * the owner for a relayout through a hook. The mode decides what paintCard draws and whether the
 * dot timer keeps running. Changes to the list, from a row or from save(), are reported through
 * definitionsChanged with the whole vector.
 */
#include "options/chords/ChordPages.h"

#include "music/ChordDictionary.h"
#include "options/chords/CaptureCard.h"

namespace
{
constexpr int kDefinitionRowHeight = 44;
constexpr int kDotsFrameMs = 33; // the listening dots pulse at about 30 frames a second
} // namespace

const juce::String ChordPages::kEmptyText = "Nothing yet. Press Add definition, or click the chord readout on the canvas and pick a reading.";

ChordPages::ChordPages (MiniKeyboard& captureKeyboard, Hooks pageHooks)
    : keyboard (captureKeyboard)
    , hooks (std::move (pageHooks))
{
    // The timer follows the stage's own report of listening, so the methods below need not start
    // or stop it. The owner hears of the change after the timer is set.
    definitionStage.onCaptureActive = [this] (bool listening)
    {
        if (listening)
            startTimer (kDotsFrameMs);
        else
            stopTimer();
        if (hooks.captureActive)
            hooks.captureActive (listening);
    };

    for (auto* b : { &addDefinitionButton, &addLabelButton })
    {
        b->style = IconTextButton::filled;
        b->icon = IconTextButton::add;
    }
    cancelButton.style = IconTextButton::outline;
    recaptureButton.style = IconTextButton::outline;
    addDefinitionButton.onClick = [this]
    { addDefinition(); };
    addLabelButton.onClick = [this]
    { addLabel(); };
    recaptureButton.onClick = [this]
    { recapture(); };
    cancelButton.onClick = [this]
    { cancelListening(); };

    definitionEditor.roundedCorners = true;
    definitionEditor.showHeader = true;
    definitionEditor.rebuild();
    definitionEditor.onLayoutChanged = [this]
    { call (hooks.relayout); };
    definitionEditor.onCancel = [this]
    { cancelLabelling(); };
    definitionEditor.onRecapture = [this]
    { recapture(); };
    definitionEditor.onSave = [this]
    { save(); };

    definitionsEmptyLabel.setText (kEmptyText, juce::dontSendNotification);
    definitionsEmptyLabel.setJustificationType (juce::Justification::topLeft);
    definitionsEmptyLabel.setBorderSize ({});
    definitionsList.setModel (&listModel);
    definitionsList.setRowHeight (kDefinitionRowHeight);
    listModel.onChanged = [this]
    {
        // Reported even while the page is hidden, since the stored list has changed either way.
        // Only the relayout waits for a visible page.
        if (hooks.definitionsChanged)
            hooks.definitionsChanged (chordDefinitions);
        // The card's count and the list's height follow the rows at once.
        if (hooks.pageShowing && hooks.pageShowing())
            call (hooks.relayout);
    };
    listModel.onEdit = [this] (int row)
    { editRow (row); };
}

ChordPages::~ChordPages()
{
    // Stops the callbacks and detaches the model before the members are destroyed, so neither the
    // timer nor the list box can call into something already gone.
    stopTimer();
    definitionsList.setModel (nullptr);
}

void ChordPages::addTo (juce::Component& content)
{
    // Added hidden: each becomes visible only when a layout shows it. The capture keyboard is held
    // by reference and is not added here.
    for (auto* c : std::initializer_list<juce::Component*> { &addDefinitionButton, &addLabelButton, &cancelButton, &recaptureButton, &definitionEditor, &definitionsEmptyLabel, &definitionsList })
        content.addChildComponent (c);
}

void ChordPages::applyLook (const LookContext& look)
{
    const auto& theme = look.theme();
    definitionsEmptyLabel.setFont (look.uiFont (11.0f, 400));
    definitionsEmptyLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    definitionsList.setColour (juce::ListBox::backgroundColourId, juce::Colour (theme.bgDeepest));
    definitionsList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
}

void ChordPages::call (const std::function<void()>& hook) const
{
    if (hook)
        hook();
}

//==============================================================================
void ChordPages::setDefinitions (std::vector<ChordDefinition> definitions)
{
    // A list handed in this way is not reported back through definitionsChanged.
    chordDefinitions = std::move (definitions);
    definitionsList.updateContent();
    definitionsList.repaint();
    if (hooks.pageShowing && hooks.pageShowing())
        call (hooks.relayout);
}

void ChordPages::setCapture (const std::vector<int>& notes)
{
    // The stage decides whether the notes are wanted. When it refuses them, the keyboard and the
    // layout stay as they are.
    if (! definitionStage.take (notes))
        return;
    std::vector<int> voicing;
    // Notes 60, 64, 67 give 0, 4, 7, while 64, 60, 67 give 0, -4, 3. front() is read only inside
    // the loop, so an empty list is not a problem here.
    for (const int n : notes)
        voicing.push_back (n - notes.front()); // relative to the first note given, not the lowest
    keyboard.setVoicing (voicing);
    if (hooks.pageShowing && hooks.pageShowing())
        call (hooks.relayout);
}

void ChordPages::setNaming (int style, int keyIndex)
{
    // Kept in every mode, because the editor is told of a change only while it is open; addLabel
    // and editRow pass these values on when they open it.
    editorNameStyle = style;
    editorKeyIndex = keyIndex;
    // An open editor spells its reading again (it rebuilds and asks for a relayout itself only
    // when the naming changed for it); the caught card repaints with the page.
    if (definitionStage.mode() == DefinitionStage::Mode::editing)
        definitionEditor.setNaming (style, keyIndex);
    definitionsList.updateContent();
    definitionsList.repaint();
    // Only the caught card prints names in this style and key, so listening needs no new layout.
    if (definitionStage.mode() == DefinitionStage::Mode::captured && hooks.pageShowing && hooks.pageShowing())
        call (hooks.relayout);
}

//==============================================================================
void ChordPages::addDefinition()
{
    // The stage changes mode before the relayout is asked for, so the owner lays the page out for
    // the new mode. The other actions keep this order.
    definitionStage.addDefinition();
    call (hooks.relayout);
}

void ChordPages::cancelListening()
{
    definitionStage.cancelListening();
    call (hooks.relayout);
}

void ChordPages::recapture()
{
    definitionStage.recapture();
    call (hooks.relayout);
}

void ChordPages::addLabel()
{
    definitionStage.addLabel(); // disarms the capture before the editor is filled
    // Brings the editor up to date with naming changes made while it was closed, before it spells
    // the capture.
    definitionEditor.setNaming (editorNameStyle, editorKeyIndex);
    // No stored definition is passed, which marks this as a new label and not an edit.
    definitionEditor.setCapture (definitionStage.notes(), std::nullopt);
    call (hooks.relayout);
}

void ChordPages::editRow (int row)
{
    if (row < 0 || row >= (int) chordDefinitions.size())
        return;
    // A copy, so the editor is filled from a fixed value even if the list changes on the way.
    const auto stored = chordDefinitions[(size_t) row];
    // The notes are rebuilt from the mask, not taken from the stored voicing. The id is what later
    // lets save() find the entry to replace.
    definitionStage.editExisting (stored.id, DefinitionStage::notesForMask (stored.mask));
    definitionEditor.setNaming (editorNameStyle, editorKeyIndex);
    definitionEditor.setCapture (definitionStage.notes(), stored); // takes its scope too
    call (hooks.relayout);
}

void ChordPages::cancelLabelling()
{
    definitionStage.cancelLabelling();
    call (hooks.relayout);
}

void ChordPages::save()
{
    // Works on a copy; the scope is held beside the editor's definition and has to be merged in
    // before storing.
    auto edited = definitionEditor.definition;
    edited.session = definitionEditor.sessionOnly;

    // An edit replaces the definition it came from, even after a recapture gave the editor a
    // new reading with a new id; one recaptured as another shape keeps its place in the list.
    if (const auto& id = definitionStage.editingId(); id.isNotEmpty())
    {
        edited.id = id;
        const auto same = std::find_if (chordDefinitions.begin(), chordDefinitions.end(), [&] (const ChordDefinition& d)
                                        { return d.id == id; });
        // Only a changed shape is written over the old entry here: if mask 145 was recaptured as
        // 137, its slot takes the new definition before adopt sees the list. With the same mask,
        // no editing id, or an entry since removed, adopt receives the list unchanged.
        if (same != chordDefinitions.end() && same->mask != edited.mask)
            *same = edited;
    }
    ChordDictionary::adopt (chordDefinitions, edited);

    // Comes after the editing id has been read, as this ends the edit. The hook and the relayout
    // follow, once both list and stage are settled.
    definitionStage.saved();
    definitionsList.updateContent();
    if (hooks.definitionsChanged)
        hooks.definitionsChanged (chordDefinitions);
    call (hooks.relayout);
}

//==============================================================================
void ChordPages::timerCallback()
{
    // A second stop beside onCaptureActive, so a tick that arrives in another mode ends the timer
    // and repaints nothing.
    if (definitionStage.mode() != DefinitionStage::Mode::listening)
    {
        stopTimer();
        return;
    }
    // The timer keeps running behind a hidden page, so the dots move again as soon as the page is
    // back.
    if (hooks.pageShowing && hooks.pageShowing())
        call (hooks.repaintDots);
}

void ChordPages::paintCard (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> area) const
{
    // An empty area means the card has no place in the layout, and nothing is drawn.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    // Modes other than listening and captured draw nothing here. The keyboard's width and the
    // button's x are read at paint time, so the text column follows the last layout; area must use
    // the same coordinates as recaptureButton.
    if (definitionStage.mode() == DefinitionStage::Mode::listening)
        CaptureCard::paintListening (g, look, area, juce::Time::getMillisecondCounterHiRes() / 1000.0);
    else if (definitionStage.mode() == DefinitionStage::Mode::captured)
        CaptureCard::paintCaptured (g, look, area, definitionStage.notes(), editorNameStyle, editorKeyIndex, keyboard.getWidth(), recaptureButton.getX());
}
