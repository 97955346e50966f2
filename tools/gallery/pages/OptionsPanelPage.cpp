// The options panel: every page as far as it is built, full size as the options window shows it,
// the card over its backdrop, and a search that leaves two pages.

#include "GalleryPage.h"

#include "options/OptionsPanel.h"
#include "window/takes/TakesController.h"

#include <tuple>

namespace
{
// Makes gallery entries for the options panel in many states. optionsOn builds a panel filled with
// fixed sample values, and optionsPage wraps it in an entry that builds the panel only when the
// entry's create function is called. States that need more than a page and a search text are made
// by pushing an ordinary entry and then replacing its create function with one that starts from
// optionsOn and changes the panel further.
constexpr int kOptionsWidth = 860, kOptionsHeight = 720;

/** The panel with values pushed as the main window would, on one page. */
std::unique_ptr<OptionsPanel> optionsOn (int page, bool fullSize, const juce::String& search)
{
    auto panel = std::make_unique<OptionsPanel>();
    panel->fullSize = fullSize;
    panel->setSavedAccents ({ 0xFF7C5CFF, 0xFF20C0A0 });
    panel->setAccent ("FF5B8CFF", 0xFF5B8CFF);
    panel->setSavedGradients ({ { "gallery", "Dusk", { { 0.0f, 0xFF5B8CFF }, { 0.5f, 0xFFB45BFF }, { 1.0f, 0xFFFF5B5B } } } });
    panel->setCanvasColour (0xFF1D1D24);
    panel->setCanvasTransparent (true, true);
    panel->setBackdropPicture ("/home/user/Pictures/stage.png", 1, 0.3f);
    panel->setGlow (true, 0.6f);
    panel->setGpu ({ true, true, false });
    panel->setMeterColourMap (1);
    panel->setNoteNames (1);
    panel->setInterfaceFont ({});
    panel->setWidgetFont ({});
    panel->setLessonState (false, true);
    panel->setRecordTracks ({ 0, 1 });
    panel->setRecordingConfig (30, 24, juce::File ("/home/user/Music/Tonarium Recordings"));
    panel->setUpdate (true, false);
    panel->setStatusBar (true, { true, true, false, true, true, true, false });
    panel->setGutter (8);
    panel->video().setOffer ({ true, false, { { 0, "ProRes 4444 (universal)", "Opens with alpha in every editor, but has no bitrate control at all." } }, "Syphon" });
    panel->video().setTake ({ 1, 60, 1, false, 0, 100, 60, juce::File ("/home/user/Videos/Tonarium") });
    // The page is chosen once all values are in, and the search comes after it, so the filter acts
    // on a panel that already shows a page.
    panel->showPage (page);
    if (search.isNotEmpty())
    {
        // false stops the text box from sending its own change message; the direct call below then
        // runs the panel's handler once, straight away.
        panel->search().setText (search, false);
        panel->search().onTextChange(); // as typing would, without the message loop
    }
    return panel;
}

// The lambda copies its values, because it runs after this function has returned and its reference
// parameters may be gone.
GalleryPage optionsPage (const juce::String& name, int page, bool fullSize = true, const juce::String& search = {})
{
    return { name, kOptionsWidth, kOptionsHeight, [=]() -> std::unique_ptr<juce::Component>
             { return optionsOn (page, fullSize, search); } };
}
} // namespace

std::vector<GalleryPage> optionsPanelPages()
{
    std::vector<GalleryPage> pages;
    // One entry per navigation row, so a new row appears in the gallery by itself. " & " is
    // replaced before the single spaces: "A & B" becomes "a-b", whereas the other order would
    // leave "a-&-b".
    for (const auto& row : OptionsNav::kNav)
        pages.push_back (optionsPage ("options-" + juce::String (row.title).toLowerCase().replace (" & ", "-").replace (" ", "-"), row.page));
    pages.push_back (optionsPage ("options-gradient-accent", OptionsNav::interface));
    // Keeps the name and size just pushed and swaps only the builder. back() is the new entry only
    // as long as nothing else is pushed in between.
    pages.back().create = []() -> std::unique_ptr<juce::Component>
    {
        auto panel = optionsOn (OptionsNav::interface, true, {});
        // Overrides the plain accent set by optionsOn. The text lists the stops as
        // position:colour, here at 0, 0.5 and 1, and the second argument repeats the colour of the
        // first stop.
        panel->setAccent ("0.0000:FF5B8CFF,0.5000:FFB45BFF,1.0000:FFFF5B5B", 0xFF5B8CFF);
        // The panel already stands on its page when the accent turns into a gradient, so the page
        // is laid out again here.
        panel->reflowKeepingScroll();
        return panel;
    };
    pages.push_back (optionsPage ("options-gradient-editor", OptionsNav::interface));
    pages.back().create = []() -> std::unique_ptr<juce::Component>
    {
        auto panel = optionsOn (OptionsNav::interface, true, {});
        panel->setAccent ("0.0000:FF5B8CFF,0.5000:FFB45BFF,1.0000:FFFF5B5B", 0xFF5B8CFF);
        // Needs the saved gradient that optionsOn pushes, "Dusk", which is the only one in the
        // list.
        panel->applyGradientMenuChoice (0, 1); // "Edit" on the saved gradient
        // Scrolled last, after the menu choice has taken effect on the page.
        panel->scroller().setViewPosition (0, 150);
        return panel;
    };
    pages.push_back (optionsPage ("options-video-alpha", OptionsNav::video));
    pages.back().create = []() -> std::unique_ptr<juce::Component>
    {
        auto panel = optionsOn (OptionsNav::video, true, {});
        // Replaces the take values from optionsOn; the offer and all other sample values stay.
        panel->video().setTake ({ 0, 60, 1, true, 0, 10, 600, juce::File ("/home/user/Videos/Tonarium") });
        return panel;
    };
    for (const auto& [name, status, text] : { std::tuple ("options-video-take-stopped", OptionsPanel::StatusTone::note, "Stopped at the 25 MB size limit"),
                                              std::tuple ("options-video-take-failed", OptionsPanel::StatusTone::failure, "Writing the video file failed: the disk is full") })
    {
        pages.push_back (optionsPage (name, OptionsNav::video));
        // Copies by init capture: the loop's bindings are gone when the lambda runs, and the
        // message becomes a juce::String that the lambda owns.
        pages.back().create = [status = status, text = juce::String (text)]() -> std::unique_ptr<juce::Component>
        {
            auto panel = optionsOn (OptionsNav::video, true, {});
            panel->setVideoStatus (text, status);
            // Only the stopped take is followed by a saved file; the failed one shows its message
            // alone. The nested folders make this a long path.
            if (status == OptionsPanel::StatusTone::note)
                TakesController::showSavedVideo (*panel, juce::File ("/home/user/Videos/Tonarium/Lessons/Autumn term/Tonarium_20261215_041500.mov"));
            return panel;
        };
    }
    pages.push_back (optionsPage ("options-status-bar-hidden", OptionsNav::statusBar));
    pages.back().create = []() -> std::unique_ptr<juce::Component>
    {
        auto panel = optionsOn (OptionsNav::statusBar, true, {});
        // The same seven flags as in optionsOn, so the bar's own switch is the only difference
        // from the ordinary page.
        panel->setStatusBar (false, { true, true, false, true, true, true, false });
        return panel;
    };
    // The one entry with fullSize off, which gives the card.
    pages.push_back (optionsPage ("options-card-search-midi", OptionsNav::statusBar, false, "midi"));
    pages.push_back (optionsPage ("options-search-nothing", OptionsNav::devices, true, "zzz"));
    return pages;
}
