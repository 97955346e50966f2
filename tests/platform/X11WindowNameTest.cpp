// Reads the window's properties back with Xlib. Xlib's macros clash with the test framework's
// names, so the framework comes first.
#include <gtest/gtest.h>
// Checks, against a live X server, that a window's name stands in four X properties as UTF-8 text.
// Each test that shows a window keeps an X11WindowName beside it, then reads the properties back
// and compares both type and text. The name must arrive whether the keeper or the desktop window
// came first, after a rename, and after the window is made anew.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/X11WindowName.h"
#include "support/TestWait.h"

namespace
{
// U+2014 lies outside Latin-1 and takes three bytes in UTF-8 (E2 80 94), so a name sent in a
// one-byte encoding cannot compare equal.
const auto kDash = juce::String::charToString ((juce::juce_wchar) 0x2014);

class X11WindowNameTest : public ::testing::Test
{
protected:
    struct Property
    {
        juce::String type;
        juce::String text; // the bytes read as UTF-8
    };

    // Needs a window with a peer. A property that is not set comes back with type None and leaves
    // both strings empty, so the caller's comparison fails.
    static Property read (juce::Component& window, const char* name)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        // The display is JUCE's own connection, so the lock is held until the return, over the
        // frees too.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (display, False);

        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        Property result;
        // The length counts 32-bit units: 1024 of them read at most 4096 bytes of the value.
        if (x.xGetWindowProperty (display, (::Window) window.getPeer()->getNativeHandle(), x.xInternAtom (display, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining, &data)
                == Success
            && type != None)
        {
            if (auto* typeName = x.xGetAtomName (display, type))
            {
                result.type = typeName;
                x.xFree (typeName);
            }
            result.text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        }
        if (data != nullptr)
            x.xFree (data);
        return result;
    }

    static void expectNamed (juce::Component& window, const juce::String& expected)
    {
        for (const auto* name : { "WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        {
            SCOPED_TRACE (name);
            const auto property = read (window, name);
            EXPECT_EQ (property.type, "UTF8_STRING");
            EXPECT_EQ (property.text, expected);
        }
    }

    static std::unique_ptr<juce::Component> makeNamedWindow (const juce::String& name)
    {
        auto w = std::make_unique<juce::Component> (name);
        w->setBounds (40, 40, 200, 100);
        return w;
    }

    static void show (juce::Component& w)
    {
        w.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        w.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return w.isShowing(); },
                                        30000));
    }
};

TEST_F (X11WindowNameTest, TheWholeNameReachesEveryXNameInUtf8)
{
    const auto title = "Tonarium " + kDash + " two chords.mid";
    auto window = makeNamedWindow (title);
    // Declared after the window, so it is destroyed before the component it refers to.
    const X11WindowName keeper (*window); // made before the window is on the desktop
    show (*window);
    expectNamed (*window, title);

    // A new name, as when another file is loaded; characters beyond Latin-1 too.
    const auto next = "Tonarium " + kDash + " " + juce::String (juce::CharPointer_UTF8 ("\xc3\x89tude \xe2\x84\x96"
                                                                                        "3 \xe9\x9f\xb3.mid"));
    // No messages are pumped before the properties are read, so the keeper must pass the new name
    // on within setName itself.
    window->setName (next);
    expectNamed (*window, next);
}

TEST_F (X11WindowNameTest, AWindowMadeAnewGetsTheNameAgain)
{
    const auto title = "Tonarium " + kDash + " scales.mid";
    auto window = makeNamedWindow (title);
    show (*window);
    const X11WindowName keeper (*window); // made while the window shows
    expectNamed (*window, title);

    // Taking the window off the desktop destroys its peer; show() makes a new X window, which
    // starts without the old one's properties.
    window->removeFromDesktop();
    show (*window);
    expectNamed (*window, title);
}

TEST_F (X11WindowNameTest, AWindowOffTheDesktopHasNoNameToSet)
{
    juce::Component notOnDesktop ("Tonarium " + kDash);
    EXPECT_FALSE (X11WindowName::apply (notOnDesktop));
}
} // namespace
