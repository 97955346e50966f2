/*
 * Connects the Appearance page's accent, gradient and backdrop controls to the panel's state and
 * callbacks. Each handler writes the new value into `panel.state` first, then tells the window
 * through the matching callback if it is set, and lays the page out again where its height may
 * change. Gradient edits have a life of their own: the first preview remembers the accent in
 * force, and saving, cancelling or choosing a solid accent ends the preview.
 */
#include "options/pages/AppearancePage.h"

#include "base/BrowseStart.h"
#include "look/paint/GradientLibrary.h"
#include "options/OptionsPanel.h"

AppearancePage::AppearancePage (OptionsPanel& owner)
    : panel (owner)
{
    chooseFile = [this] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        // A second "Choose..." while a dialog is open replaces it.
        pictureChooser = std::make_unique<juce::FileChooser> ("Choose a backdrop picture", start, "*.png;*.jpg;*.jpeg;*.gif;*.bmp");
        // The dialog answers later, possibly after the page is gone; the weak reference then reads
        // null and the answer is dropped.
        juce::WeakReference<AppearancePage> safe (this);
        pictureChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                     [safe, chosen] (const juce::FileChooser& chooser)
                                     {
                                         if (safe != nullptr)
                                             chosen (chooser.getResult());
                                     });
    };

    auto& c = panel.controls();
    c.accentStyle.onChange = [this] (int index)
    { accentStyleChosen (index); };
    c.chooseButton.onClick = [this]
    { choosePicture(); };
    c.removeButton.onClick = [this]
    {
        panel.state.backdropPicture.clear();
        if (panel.onBackdropPicture)
            panel.onBackdropPicture ({});
        panel.reflowKeepingScroll();
        panel.repaint();
    };
    c.gradientEditor.onChange = [this] (const SavedGradient& g)
    { previewGradient (g); };
    c.gradientEditor.onSave = [this] (const SavedGradient& g)
    { saveGradient (g); };
    c.gradientEditor.onCancel = [this]
    { cancelGradient(); };
}

//==============================================================================
void AppearancePage::accentStyleChosen (int index)
{
    auto& state = panel.state;
    // Index 0 is the solid accent; any other index means a gradient.
    if (index != 0)
    {
        // A gradient already in force stays; a solid accent takes the first gradient offered.
        if (! state.accentPaint.isGradient())
        {
            // Built-in gradients come before the user's own, so a saved one is picked here only
            // when there are no built-ins.
            auto list = GradientLibrary::builtIns();
            list.insert (list.end(), state.savedGradients.begin(), state.savedGradients.end());
            if (! list.empty())
                panel.gradientPicked (list.front());
        }
    }
    else
    {
        state.gradientEditorOpen = false;
        // Ends the preview without restoring it, so a later cancel cannot bring the old accent
        // back over the solid one.
        previewing = false;
        // Read before the paint is replaced, because the solid colour is derived from the gradient
        // that the next line drops.
        const auto colour = state.accentPaint.representative();
        state.accentPaint = { colour, {} };
        state.accentColour = colour;
        if (panel.onAccentColour)
            panel.onAccentColour (colour);
    }
    panel.reflowKeepingScroll();
}

void AppearancePage::previewGradient (const SavedGradient& g)
{
    auto& state = panel.state;
    // Only the first preview of an edit stores the accent. After three changes in a row,
    // cancelling still returns to the accent from before the first, not to the second preview.
    if (! previewing)
    {
        previewing = true;
        accentBeforePreview = state.accentPaint;
        colourBeforePreview = state.accentColour;
    }
    // The temporary paint exists only to work out one colour from the stops; that colour is then
    // kept beside them for uses that need a single colour.
    state.accentPaint = { AccentPaint { 0, g.stops }.representative(), g.stops };
    state.accentColour = state.accentPaint.colour;
    // False marks this as a preview, which is not to be stored.
    if (panel.onAccentPaint)
        panel.onAccentPaint (state.accentPaint, false);
    panel.repaint();
}

void AppearancePage::saveGradient (const SavedGradient& g)
{
    auto& saved = panel.state.savedGradients;
    // A gradient with a known id replaces its old entry in place and keeps its position; a new id
    // goes to the end.
    auto same = std::find_if (saved.begin(), saved.end(), [&] (const SavedGradient& s)
                              { return s.id == g.id; });
    if (same != saved.end())
        *same = g;
    else
        saved.push_back (g);
    panel.state.gradientEditorOpen = false;
    previewing = false;
    if (panel.onSavedGradientsChanged)
        panel.onSavedGradientsChanged (saved);
    // Picked after the list has gone out, so the window has already been given the gradient when
    // it becomes the accent.
    panel.gradientPicked (g);
    panel.reflowKeepingScroll();
}

void AppearancePage::cancelGradient()
{
    auto& state = panel.state;
    state.gradientEditorOpen = false;
    // The previews were never stored: the accent shown before them comes back, as a preview too.
    if (previewing)
    {
        previewing = false;
        state.accentPaint = accentBeforePreview;
        state.accentColour = colourBeforePreview;
        if (panel.onAccentPaint)
            panel.onAccentPaint (state.accentPaint, false);
        panel.repaint();
    }
    panel.reflowKeepingScroll();
}

//==============================================================================
void AppearancePage::choosePicture()
{
    // The dialog opens at a folder derived from `pictureStartPath` and the user's pictures
    // directory. Its answer comes through `pictureChosen`, which also receives the empty file of a
    // cancelled dialog.
    if (chooseFile)
        chooseFile (browseStartFor (pictureStartPath, juce::File::userPicturesDirectory), [this] (const juce::File& file)
                    { pictureChosen (file); });
}

void AppearancePage::pictureChosen (const juce::File& file)
{
    // A cancelled dialog, a folder or a file gone since: nothing changes.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    panel.state.backdropPicture = file.getFullPathName();
    // State is set first, so the callback and the new layout both see the chosen path.
    if (panel.onBackdropPicture)
        panel.onBackdropPicture (panel.state.backdropPicture);
    panel.reflowKeepingScroll();
    panel.repaint();
}
