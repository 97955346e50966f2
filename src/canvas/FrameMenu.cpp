/*
 * Builds a frame's right-click menu in two steps. First build turns the frame list, the clicked
 * frame's index and the click point into a plain Model, which decides the items, their ids and
 * whether they are enabled. Then toPopupMenu copies that Model into a JUCE menu without deciding
 * anything more about the frames.
 */
#include "canvas/FrameMenu.h"

namespace FrameMenu
{
std::vector<int> framesBehind (const std::vector<FrameView>& frames, int index, juce::Point<int> point)
{
    std::vector<int> found;

    for (int i = (int) frames.size() - 1; i >= 0; --i)
        if (i != index && frames[(size_t) i].bounds.contains (point))
            found.push_back (i);

    return found;
}

Model build (const std::vector<FrameView>& frames, int index, bool poppedOut, juce::Point<int> point)
{
    Model model;
    model.items.push_back ({ popOutOrBringBack, poppedOut ? "Bring back to canvas" : "Pop out to window", true });

    const int n = (int) frames.size();

    if (n < 2)
        return model;

    // The list runs from bottom to top: of three frames, index 2 is in front and gets both upward
    // moves greyed out.
    const bool top = index == n - 1, bottom = index == 0;
    model.items.push_back ({ 0, {}, true });
    model.items.push_back ({ bringToFront, "Bring to Front", ! top });
    model.items.push_back ({ bringForward, "Bring Forward", ! top });
    model.items.push_back ({ sendBackward, "Send Backward", ! bottom });
    model.items.push_back ({ sendToBack, "Send to Back", ! bottom });

    // Ids follow the order of framesBehind, not the frame indices: with frames 4 and 1 behind, 100
    // stands for 4 and 101 for 1.
    int id = firstBehind;
    for (const int i : framesBehind (frames, index, point))
        model.behind.push_back ({ id++, frames[(size_t) i].title, true });

    return model;
}

juce::PopupMenu toPopupMenu (const Model& model)
{
    juce::PopupMenu menu;

    for (const auto& item : model.items)
    {
        // JUCE keeps item id 0 for a menu dismissed without a choice, so no real item can use it.
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text, item.enabled);
    }

    if (! model.behind.empty())
    {
        juce::PopupMenu behind;
        for (const auto& item : model.behind)
            behind.addItem (item.id, item.text, item.enabled);
        menu.addSubMenu ("Select behind", behind);
    }

    return menu;
}
} // namespace FrameMenu
