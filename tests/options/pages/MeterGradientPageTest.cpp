/*
 * Clicks through the colour map cells of the meter gradient page and checks the index sent, the
 * cell shown as chosen and whether the page was laid out again.
 */
#include "PageInput.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"

#include <gtest/gtest.h>

using namespace PageInput;

// A layout pass sizes the content anew: a content left at a height no layout gives shows that
// none ran.
TEST (MeterGradientPage, OnlyAMoveToOrFromPerWidgetLaysThePageOut)
{
    OptionsPanel panel;
    panel.setSize (1000, 800);
    panel.setMeterColourMap (1); // Magma
    panel.showPage (OptionsNav::meterGradient);
    OptionsSpy spy (panel);
    auto& content = panel.pageContent();
    const auto cells = panel.cells().meterMap;
    ASSERT_EQ (cells.size(), 7u);
    struct Case
    {
        const char* what;
        int cell;
        int sent;
        bool laysOut;
    };
    // Cell 0 is "Per widget" and sends -1; the others send their cell less one, so cell 3 sends 2.
    // Order counts: the second "Per widget" click still sends, but moves nowhere and so needs no
    // layout.
    const Case cases[] { { "Viridis after Magma", 3, 2, false }, { "Neon", 6, 5, false }, { "Per widget", 0, -1, true }, { "Per widget again", 0, -1, false }, { "Ice after Per widget", 4, 3, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        spy.calls.clear();
        content.setSize (content.getWidth(), 7);
        clickContent (panel, cells[(size_t) c.cell].getCentre());
        EXPECT_EQ (spy.calls, (std::vector<std::string> { "onMeterColourMap(" + std::to_string (c.sent) + ")" }));
        EXPECT_EQ (content.getHeight() != 7, c.laysOut);
        EXPECT_EQ (panel.shown().meterMapIndex, c.cell);
    }
}
