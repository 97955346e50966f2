// The window's side of layouts: the look and behaviour shown again after a layout was read, and
// the named layouts on the top bar.

#include "canvas/WidgetFrame.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "window/PluginEditor.h"
#include "window/layout/LayoutMenu.h"

void AudioPluginAudioProcessorEditor::reapplyLookAndBehaviour()
{
    lookController.applyStored();
    lookAndFeel.applyTheme (lookController.context());
    // Once the window is hooked up, the process-wide look-and-feel draws it and every stock
    // control made without one of ours, so it follows the theme too.
    if (hierarchyStepsPosted)
    {
        HarmoLookAndFeel::instance().applyTheme (lookController.context());
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            chromeController.window().applyWindowBackground (*window);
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
