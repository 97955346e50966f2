// The bug-report dialog in each of its phases: editing (with an error), sending, sent and failed.

#include "GalleryPage.h"

#include "window/prompts/BugReportDialog.h"

namespace
{
// Four real dialogs side by side, each driven into its phase by the constructor, so the page needs
// neither a server nor any input.
class BugReportDialogs final : public juce::Component
{
public:
    BugReportDialogs()
    {
        for (auto* d : { &editing, &sending, &sent, &failed })
        {
            auto& behind = backdrops.emplace_back (std::make_unique<ChordBackdrop>());
            addAndMakeVisible (*behind);
            behind->addChildComponent (*d);
            // Only the editing dialog gets an empty description, which the send() below depends
            // on; the other three share one sample text.
            d->show ("player@example.com", d == &editing ? juce::String() : juce::String ("The chord name stays on C major after I release the keys, until the next note."));
        }
        editing.send(); // an empty description is refused
        sending.setPhase (BugReportDialog::Phase::sending);
        sent.showResult ({ BugReporter::Status::sent, 17, "Your report has been sent. We'll look into it." });
        failed.showResult ({ BugReporter::Status::unreachable, 0, "Couldn't reach the server. Check your connection and try again." });
    }

    void resized() override
    {
        for (int i = 0; i < (int) backdrops.size(); ++i)
        {
            // Two columns, 20 px apart: index 3 lands at (580, 540) and ends at 1140 by 1060,
            // exactly the page size given in bugReportDialogPage().
            backdrops[(size_t) i]->setBounds ((i % 2) * 580, (i / 2) * 540, 560, 520);
            // Relies on the dialog being its backdrop's first child.
            backdrops[(size_t) i]->getChildComponent (0)->setBounds (backdrops[(size_t) i]->getLocalBounds());
        }
    }

private:
    // Declared before the backdrops, so the dialogs outlive the parents that hold them without
    // owning them.
    BugReportDialog editing, sending, sent, failed;
    std::vector<std::unique_ptr<ChordBackdrop>> backdrops;
};
} // namespace

GalleryPage bugReportDialogPage()
{
    return { "bug-report-dialog", 1140, 1060, []
             { return std::make_unique<BugReportDialogs>(); } };
}
