/*
 * Draws the application's JUCE controls, from buttons, toggles and text fields to menus, tabs,
 * title bars and tips, in a theme's colours, and picks their fonts. Where a drawing method has a
 * component to go by, it takes theme, scale and family from the nearest LookContext provider up
 * the parent chain. Without a provider it uses the values applyTheme stored in the instance.
 * Colours JUCE finds by id, and fonts made from a size alone, follow the stored values. The
 * embedded faces have to be loaded before a family name is asked for, so the constructor loads
 * them first and then applies its context.
 */
#include "look/HarmoLookAndFeel.h"

#include "look/FocusCaret.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// Theme values are 0xAARRGGBB words, which juce::Colour takes as they stand. The top byte is the
// alpha, so 0x00000000 paints nothing.
juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}

// Replaces the alpha byte rather than scaling it: 0xFF336699 with 0x80 gives 0x80336699, whatever
// alpha the theme value had.
juce::Colour withAlphaByte (juce::uint32 value, juce::uint8 alpha)
{
    return juce::Colour ((value & 0x00FFFFFFu) | ((juce::uint32) alpha << 24));
}

// A stroke is centred on its path, so a one-pixel outline has to run half a pixel inside the edge
// to be drawn whole. For 100 x 20 the result is 99 x 19 at (0.5, 0.5), and its stroke covers 0 to
// 100 across. Sizes below one pixel give an empty side, not a negative one.
juce::Rectangle<float> insetOutline (float w, float h)
{
    return { 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) };
}

/** Each of red, green and blue moved towards white: 255 - (255 - c) / 1.08, truncated. */
juce::Colour brightened (juce::Colour c)
{
    // 0 becomes 18, 100 becomes 111 and 255 stays 255, so the cast cannot leave the byte range.
    // Alpha is carried over unchanged.
    const auto lift = [] (juce::uint8 v)
    { return (juce::uint8) (255.0 - (255.0 - v) / 1.08); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

/** The nearest provider's context up the component's parent chain, or null outside every one. */
const LookContext* providerOf (const juce::Component* component)
{
    // The walk starts at the component itself, so a provider is also drawn in its own context. A
    // null component skips the loop and gives null, which lets callers pass on a component they
    // may not have.
    for (const auto* c = component; c != nullptr; c = c->getParentComponent())
        if (const auto* provider = dynamic_cast<const LookContext::Provider*> (c))
            return &provider->providedLookContext();
    return nullptr;
}

/** The theme a component is drawn in: its look-and-feel's when that is ours, which falls back to
    the context it was given; else its nearest provider's. */
const Theme& themeOf (juce::Component& component)
{
    if (auto* ours = dynamic_cast<HarmoLookAndFeel*> (&component.getLookAndFeel()))
        return ours->themeFor (&component);
    // A title button may stand in a window with some other look-and-feel. The returned reference
    // still needs a theme to point at, so the default context serves when there is no provider
    // either.
    const auto* context = providerOf (&component);
    return (context != nullptr ? *context : LookContext::defaults()).theme();
}

/** The buttons of a document window's title bar: minimise (1), maximise (2) and close (4). */
class TitleBarButton final : public juce::Button
{
public:
    explicit TitleBarButton (int type)
        : juce::Button ("titleButton")
        , buttonType (type)
    {
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // The values are those of JUCE's DocumentWindow button flags. Any type other than these
        // two is drawn as the maximise box.
        constexpr int kClose = 4, kMinimise = 1;
        const auto w = (float) getWidth(), h = (float) getHeight();
        const bool lit = highlighted || down;
        const auto& theme = themeOf (*this);

        if (lit)
        {
            // The inset comes from the width for both axes, so the plate has the same margin on
            // all four sides. A button 30 pixels wide gets 4.8, which leaves a plate 20.4 wide.
            const float inset = 0.16f * w;
            g.setColour (argb (buttonType == kClose ? theme.danger : theme.bgHover));
            g.fillRoundedRectangle (inset, inset, juce::jmax (w - 2.0f * inset, 0.0f), juce::jmax (h - 2.0f * inset, 0.0f), 3.0f);
        }

        g.setColour (buttonType == kClose && lit ? juce::Colours::white : argb (theme.textSecondary));
        // The sign fills the middle 28 percent of each axis: in a 30 pixel button it runs from
        // 10.8 to 19.2.
        const juce::Rectangle<float> box (0.36f * w, 0.36f * h, juce::jmax (w - 0.72f * w, 0.0f), juce::jmax (h - 0.72f * h, 0.0f));

        if (buttonType == kMinimise)
            g.drawLine (box.getX(), box.getCentreY(), box.getRight(), box.getCentreY(), 1.4f);
        else if (buttonType == kClose)
        {
            g.drawLine (box.getX(), box.getY(), box.getRight(), box.getBottom(), 1.4f);
            g.drawLine (box.getX(), box.getBottom(), box.getRight(), box.getY(), 1.4f);
        }
        else
            g.drawRoundedRectangle (box, 1.0f, 1.2f);
    }

    const int buttonType;
};

/** Owns the process-wide instance until JUCE shuts down, and takes it out of JUCE's default
    first. */
struct SharedLookAndFeel final : private juce::DeletedAtShutdown
{
    // This body runs before the lookAndFeel member is destroyed, so JUCE's default is reset while
    // the object it points at still exists. A default that something else has set meanwhile is
    // left alone.
    ~SharedLookAndFeel() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // With the slot empty, a later instance() builds a new object instead of returning the
        // deleted one.
        slot() = nullptr;
    }

    static SharedLookAndFeel*& slot()
    {
        static SharedLookAndFeel* shared = nullptr;
        return shared;
    }

    HarmoLookAndFeel lookAndFeel;
};
} // namespace

HarmoLookAndFeel::HarmoLookAndFeel()
    : HarmoLookAndFeel (LookContext::defaults())
{
}

HarmoLookAndFeel::HarmoLookAndFeel (const LookContext& context)
{
    HarmoFonts::loadEmbeddedTypefaces();
    setDefaultSansSerifTypefaceName (HarmoFonts::sansFamilyName());
    applyTheme (context);
}

HarmoLookAndFeel::~HarmoLookAndFeel() = default;

HarmoLookAndFeel& HarmoLookAndFeel::instance()
{
    auto*& shared = SharedLookAndFeel::slot();
    if (shared == nullptr)
    {
        // The desktop first: shutdown deletes in reverse order, so this instance goes while the
        // desktop that holds the default look-and-feel still exists.
        juce::Desktop::getInstance();
        // The slot is filled only when the constructor has returned. Nothing the constructor runs
        // may call instance(), which would find the slot still null and build a second object.
        shared = new SharedLookAndFeel(); // owned by DeletedAtShutdown
        juce::LookAndFeel::setDefaultLookAndFeel (&shared->lookAndFeel);
    }
    return shared->lookAndFeel;
}

// Scales the alpha and keeps the colour: a factor of 0.4 turns 255 into 102 and 128 into 51. The
// cap at 255 matters for factors above 1.
juce::Colour HarmoLookAndFeel::times (juce::Colour c, float f)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * f)));
}

// Looked up afresh for each drawing, so one instance can serve windows with different themes.
// Don't keep the reference beyond the drawing: it may point at `applied`, which the next
// applyTheme overwrites.
const Theme& HarmoLookAndFeel::themeFor (const juce::Component* component) const
{
    const auto* context = providerOf (component);
    return context != nullptr ? context->theme() : applied;
}

float HarmoLookAndFeel::scaleFor (const juce::Component* component) const
{
    const auto* context = providerOf (component);
    return context != nullptr ? context->values().uiScale : appliedScale;
}

// An empty family gives the embedded sans. The size is used as it comes, so callers that want the
// interface scale multiply by scaleFor first.
juce::Font HarmoLookAndFeel::uiFontFor (const juce::Component* component, float size, int weight) const
{
    const auto* context = providerOf (component);
    return HarmoFonts::sans (context != nullptr ? context->values().interfaceFamily : appliedFamily, size, weight);
}

// Stores the fallback for components without a provider and refills the colour ids. It sends no
// look-and-feel change, so whoever calls it with windows open has to see to their repainting.
void HarmoLookAndFeel::applyTheme (const LookContext& context)
{
    applied = context.theme();
    appliedScale = context.values().uiScale;
    appliedFamily = context.values().interfaceFamily;
    const auto& t = applied;
    // An empty family stands for the embedded sans, but JUCE needs a real name here, so the loaded
    // face supplies it.
    setDefaultSansSerifTypefaceName (appliedFamily.isNotEmpty() ? appliedFamily : HarmoFonts::sansFamilyName());
    juce::Typeface::clearTypefaceCache(); // fonts looked up by name before now may have missed ours

    // LookAndFeel_V4 resets its colour ids from the scheme, so this call must stay ahead of the
    // loop below, or it would overwrite the values set there.
    setColourScheme ({ argb (t.bgBase), argb (t.bgElevated), argb (t.bgSurface), argb (t.border), argb (t.textPrimary), argb (t.accent), juce::Colours::white, argb (t.accent), argb (t.textPrimary) });

    // Entries of 0x00000000 hide a part: a slider's text box has no fill or frame, and the tabs
    // have no outline.
    const std::pair<int, juce::uint32> ids[] {
        { juce::TextButton::buttonColourId, t.bgElevated },
        { juce::TextButton::textColourOffId, t.textSecondary },
        { juce::TextButton::textColourOnId, t.textSecondary },
        { juce::ToggleButton::textColourId, t.textSecondary },
        { juce::ToggleButton::tickColourId, t.accent },
        { juce::ToggleButton::tickDisabledColourId, t.borderFocus },
        { juce::Slider::backgroundColourId, t.border },
        { juce::Slider::trackColourId, t.accent },
        { juce::Slider::thumbColourId, t.textPrimary },
        { juce::Slider::textBoxTextColourId, t.textSecondary },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::ComboBox::backgroundColourId, t.faceplate },
        { juce::ComboBox::outlineColourId, t.faceplateBorderStrong },
        { juce::ComboBox::textColourId, t.textPrimary },
        { juce::ComboBox::arrowColourId, t.textFaint },
        { juce::ListBox::backgroundColourId, t.bgSurface },
        { juce::ListBox::outlineColourId, t.border },
        { juce::TextEditor::backgroundColourId, t.bgElevated },
        { juce::TextEditor::outlineColourId, t.border },
        { juce::TextEditor::focusedOutlineColourId, t.accent },
        { juce::TextEditor::textColourId, t.textPrimary },
        { juce::PopupMenu::backgroundColourId, t.bgSurface },
        { juce::PopupMenu::highlightedBackgroundColourId, t.bgSelected },
        { juce::PopupMenu::textColourId, t.textPrimary },
        { juce::PopupMenu::highlightedTextColourId, t.textPrimary },
        { juce::Label::textColourId, t.textPrimary },
        { juce::TabbedButtonBar::tabOutlineColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, t.textTertiary },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, t.keyDown },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, t.keyHover },
        // The keyboard's own keys keep one look in both modes.
        { juce::MidiKeyboardComponent::whiteNoteColourId, 0xFFE0E0E0 },
        { juce::MidiKeyboardComponent::blackNoteColourId, 0xFF1A1A1A },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0xFF8A8A8C },
    };

    // These are the look-and-feel's values. A colour set on a component itself still wins in
    // findColour, which is what applyFieldColours builds on.
    for (const auto& [id, value] : ids)
        setColour (id, argb (value));
}

// Tries four sources in turn: the embedded face with exactly this family and style, the same
// family in plain bold or regular, the embedded sans while the installed fonts are still being
// read, and at last JUCE's own lookup.
juce::Typeface::Ptr HarmoLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto named = font;
    // A font made without a family carries JUCE's placeholder name. typefaceFor compares real face
    // names, so the placeholder has to be swapped for the family in use before the lookup.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        named.setTypefaceName (appliedFamily.isNotEmpty() ? appliedFamily : HarmoFonts::sansFamilyName());
    }

    if (auto face = HarmoFonts::typefaceFor (named))
        return face;

    // An embedded family in a style it lacks (italic, light): its regular face, not a stranger.
    const auto bold = named.isBold();
    // "Bold Italic" is looked up as "Bold" and "Italic" as "Regular". A family that is not
    // embedded matches neither and goes on to the steps below.
    named.setTypefaceStyle (bold ? "Bold" : "Regular");
    if (auto face = HarmoFonts::typefaceFor (named))
        return face;

    // Until the installed fonts are in, JUCE's list is empty, and JUCE picks its default faces
    // once, from what its list holds on the first request: the embedded sans stands in. (Looked
    // up among the loaded faces, not made as a font, which would ask this function again.)
    if (! HarmoFonts::installedFontsRead())
        if (auto standIn = HarmoFonts::typefaceFor (juce::Font (HarmoFonts::sansFamilyName(), bold ? "Bold" : "Regular", font.getHeight())))
            return standIn;

    // Passes on the font as it was asked for, not `named`, whose style was changed above, so an
    // installed family keeps its own italic or light face.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void HarmoLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The thumb is about 70 percent opaque under the mouse or while dragged, and 40 percent
    // otherwise.
    g.setColour (withAlphaByte (themeFor (&bar).textTertiary, isMouseOver || isMouseDown ? 0xB2 : 0x66));

    juce::Rectangle<float> thumb;
    if (vertical)
    {
        // At most 6 pixels thick and centred across the bar; a bar narrower than that is filled
        // from side to side. Position and length along the bar are JUCE's own.
        const auto t = (float) juce::jmin (6, width);
        thumb = { (float) x + ((float) width - t) * 0.5f, (float) thumbStart, t, (float) thumbSize };
    }
    else
    {
        const auto t = (float) juce::jmin (6, height);
        thumb = { (float) thumbStart, (float) y + ((float) height - t) * 0.5f, (float) thumbSize, t };
    }

    g.fillRoundedRectangle (thumb, (vertical ? thumb.getWidth() : thumb.getHeight()) * 0.5f);
}

int HarmoLookAndFeel::getDefaultScrollbarWidth()
{
    // Leaves one pixel free on each side of the 6 pixel thumb in drawScrollbar.
    return 8;
}

juce::CaretComponent* HarmoLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The JUCE component that asks for the caret takes ownership of it.
    return new FocusCaret (keyFocusOwner);
}

std::unique_ptr<juce::FocusOutline> HarmoLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    // No separate outline is made around a focused control. Text fields show focus through their
    // own edge, in drawTextEditorOutline.
    return nullptr;
}

// The colour JUCE passes is ignored, so a button's buttonColourId has no effect here. At rest only
// the border is drawn and the surroundings show through; the fill is denser while pressed than
// under the mouse.
void HarmoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto& theme = themeFor (&button);

    if (highlighted || down)
    {
        g.setColour (withAlphaByte (theme.bgElevated, down ? 0xE6 : 0x80));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 1.5f);
    }

    g.setColour (withAlphaByte (theme.border, button.isEnabled() ? 0xFF : 0x66));
    g.drawRoundedRectangle (insetOutline (w, h), 1.5f, 1.0f);
}

juce::Font HarmoLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The height limits the text in low buttons and the scaled size in high ones: at scale 1, a
    // height of 20 gives 12 and a height of 30 gives 14, not 18.
    return uiFontFor (&button, juce::jmin ((float) buttonHeight * 0.6f, 14.0f * scaleFor (&button)), 500);
}

void HarmoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    // A disabled toggle is drawn with the same steps, each colour's alpha scaled by this factor
    // through times().
    const float f = enabled ? 1.0f : 0.4f;
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const float y0 = (h - 17.0f) * 0.5f;
    const auto& theme = themeFor (&button);

    auto track = argb (on ? theme.accent : theme.toggleTrackOff);
    if (highlighted && enabled)
        track = brightened (track);
    g.setColour (times (track, f));
    g.fillRoundedRectangle (4.0f, y0, 30.0f, 17.0f, 4.0f);

    if (! on)
    {
        g.setColour (times (argb (theme.borderFocus), f));
        g.drawRoundedRectangle (4.5f, y0 + 0.5f, 29.0f, 16.0f, 4.0f, 1.0f);
    }

    g.setColour (times (juce::Colours::white, f));
    // The track runs from 4 to 34 across and the knob is 13 wide, so 6 and 19 leave the same
    // two-pixel gap at either end. If one of these numbers changes, the others have to follow.
    g.fillRoundedRectangle (on ? 19.0f : 6.0f, y0 + 2.0f, 13.0f, 13.0f, 3.0f);

    if (! on)
    {
        g.setColour (times (argb (theme.border), f));
        g.drawRoundedRectangle (6.5f, y0 + 2.5f, 12.0f, 12.0f, 3.0f, 1.0f);
    }

    g.setColour (times (button.findColour (juce::ToggleButton::textColourId), f));
    // A font made from a size alone has JUCE's placeholder family, which getTypefaceForFont turns
    // into the applied one.
    g.setFont (juce::Font (juce::jmin (0.6f * h, 13.0f)));
    // The text starts 6 pixels after the track's right end at 34 and is shortened with an ellipsis
    // where it doesn't fit.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (40.0f, 0.0f, juce::jmax (w - 40.0f, 0.0f), h).toNearestInt(), juce::Justification::centredLeft, true);
}

// Sets the colours on the field itself, so that it can follow a theme other than the applied one.
// They then hide the look-and-feel's values for good, so the call has to be repeated whenever the
// field's theme changes.
void HarmoLookAndFeel::applyFieldColours (juce::TextEditor& field, const Theme& theme)
{
    const juce::Colour primary (theme.textPrimary), accent (theme.accent);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (theme.bgElevated));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (theme.border));
    field.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    field.setColour (juce::TextEditor::textColourId, primary);
    field.setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x55));
    field.setColour (juce::TextEditor::highlightedTextColourId, primary);
    field.setColour (juce::CaretComponent::caretColourId, primary);
    // Text already in the field keeps the colour it was inserted with; changing textColourId
    // affects only what is added later.
    field.applyColourToAllText (primary);
}

void HarmoLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 1.0f);
}

void HarmoLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The argument true also counts focus held by a child of the editor.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetOutline ((float) width, (float) height), 1.0f, focused ? 1.5f : 1.0f);
}

void HarmoLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int, int, const juce::PopupMenu::Options&)
{
    g.fillAll (isColourSpecified (juce::PopupMenu::backgroundColourId) ? findColour (juce::PopupMenu::backgroundColourId) : juce::Colours::black);
}

void HarmoLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour* textColour)
{
    // JUCE gives no options in this form, hence no component to find a provider from, so the
    // applied theme is used.
    drawMenuItem (g, area, applied, isSeparator, isActive, isHighlighted, isTicked, text, textColour);
}

void HarmoLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted, const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    // A default-constructed colour means the item has none of its own. Null then lets drawMenuItem
    // choose by the item's state.
    const auto colour = item.colour != juce::Colour() ? &item.colour : nullptr;
    // A menu's window lies outside the parent chain of the component that opened it, so the
    // provider is sought from the target component. A null target gives the applied theme.
    drawMenuItem (g, area, themeFor (options.getTargetComponent()), item.isSeparator, item.isEnabled, isHighlighted, item.isTicked, item.text, colour);
}

void HarmoLookAndFeel::drawMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, const Theme& theme, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, const juce::String& text, const juce::Colour* textColour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        if (h >= 2)
        {
            g.setColour (argb (theme.border));
            // The line sits at mid-height, with 4 pixels free at each end: a row 10 high has it 4
            // pixels below its top.
            g.fillRect (x + 4, y + h / 2 - 1, juce::jmax (w - 8, 0), 1);
        }
        return;
    }

    g.setColour (argb (isHighlighted ? theme.bgSelected : theme.bgSurface));
    g.fillRect (area);

    // An item's own colour wins even when the item is inactive.
    g.setColour (textColour != nullptr ? *textColour : argb (isActive ? theme.textPrimary : theme.textTertiary));
    g.setFont (HarmoFonts::sans (appliedFamily, 14.0f, 400));
    g.drawText (text, x + 12, y, juce::jmax (w - 24, 0), juce::jmax (h, 0), juce::Justification::centredLeft, true);

    if (isTicked)
    {
        // The dot keeps 6 pixels from the top, bottom and right edges. In a row 200 x 24 at the
        // origin it is 12 wide and runs from 182 to 194. Rows of 12 pixels or less get no dot.
        const auto d = (float) juce::jmax (h - 12, 0);
        g.setColour (argb (theme.accent));
        g.fillEllipse ((float) (x + w - h + 6), (float) (y + 6), d, d);
    }
}

juce::Font HarmoLookAndFeel::getPopupMenuFont()
{
    return HarmoFonts::sans (appliedFamily, 14.0f * appliedScale, 500);
}

void HarmoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height, s = scaleFor (&box);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (insetOutline (w, h), 4.0f, 1.0f);

    const float top = (h - 5.0f * s) * 0.5f;
    juce::Path arrow;
    // The arrow points down, 8 units wide and 5 high, and ends 8 units from the right edge. At
    // scale 1 in a box 100 x 25 its corners are (84, 10), (92, 10) and (88, 15).
    arrow.addTriangle (w - 16.0f * s, top, w - 8.0f * s, top, w - 12.0f * s, top + 5.0f * s);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font HarmoLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return uiFontFor (&box, juce::jmin ((float) box.getHeight() * 0.7f, 15.0f * scaleFor (&box)), 500);
}

juce::Font HarmoLookAndFeel::getLabelFont (juce::Label& label)
{
    // Keeps the height of the label's own font and replaces only its family and weight. The
    // interface scale is not added here, so it has to be in that height already.
    return uiFontFor (&label, label.getFont().getHeight(), 500);
}

void HarmoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos, float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal slider has its own drawing; other styles go to JUCE with their
    // arguments unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, slider);
        return;
    }

    const float cy = (float) y + (float) height * 0.5f;
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle ((float) x, cy - 1.5f, (float) width, 3.0f, 1.5f);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // `pos` is the thumb's centre in pixels, not the slider's value. The filled part ends there,
    // under the thumb, and is empty if the centre lies left of the track.
    g.fillRoundedRectangle ((float) x, cy - 1.5f, juce::jmax (pos - (float) x, 0.0f), 3.0f, 1.5f);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (pos - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

// Paints the bar only. The title's position and the window's icon are ignored, so neither text nor
// icon appears.
void HarmoLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int, int, const juce::Image*, bool)
{
    g.setColour (argb (themeFor (&window).chromeBar));
    g.fillRect (0, 0, w, h);
}

juce::Button* HarmoLookAndFeel::createDocumentWindowButton (int buttonType)
{
    return new TitleBarButton (buttonType); // JUCE's window takes ownership
}

void HarmoLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto area = button.getActiveArea();
    const bool front = button.getToggleState();
    const auto& theme = themeFor (&button);
    g.setColour (argb (front ? theme.textPrimary : (isMouseOver ? theme.textSecondary : theme.textTertiary)));
    g.setFont (juce::Font (15.0f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);

    if (front)
    {
        g.setColour (argb (theme.accent));
        // The bar lies inside the tab's active area, along its lowest two pixels.
        g.fillRect (area.getX(), area.getBottom() - 2, area.getWidth(), 2);
    }
}

// Empty, so the tab bar shows whatever lies behind it.
void HarmoLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) {}

// JUCE paints this layer behind the front tab, so the front tab's accent bar lies over the line.
void HarmoLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    if (w > 0)
    {
        g.setColour (argb (themeFor (&bar).border));
        g.fillRect (0, h - 1, w, 1);
    }
}

// Draws neither box nor arrow. Together with the border size of 0 below, this leaves the
// background and edge of a call-out to its content.
void HarmoLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) {}

int HarmoLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 0;
}

juce::Colour HarmoLookAndFeel::tipFill (const Theme& theme)
{
    // Opaque: the tip's window holds nothing behind it to blend a translucent accent with.
    return argb (theme.accent).withAlpha ((juce::uint8) 0xFF);
}

juce::Colour HarmoLookAndFeel::tipText (const Theme& theme)
{
    // Chosen against the opaque fill, which is the colour that ends up behind the text, not
    // against the raw accent.
    return ReadableText::on (tipFill (theme));
}

// The theme is passed in because a tip's drawing call has no component to look one up from. With
// `rounded` false the whole area is filled, corners included.
void HarmoLookAndFeel::drawTip (juce::Graphics& g, const juce::String& text, int width, int height, const Theme& theme, bool rounded)
{
    constexpr float kCorner = 5.0f; // as JUCE's tip, whose text layout getTooltipBounds measures
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    const auto fill = tipFill (theme);

    g.setColour (fill);
    if (rounded)
        g.fillRoundedRectangle (bounds, kCorner);
    else
        g.fillAll();

    // An edge where the accent is as light or as dark as what lies around the tip.
    g.setColour (argb (theme.border));
    // Half a pixel inwards, so the whole stroke stays inside the tip.
    if (rounded)
        g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);
    else
        g.drawRect (bounds, 1.0f);

    // Laid out as LookAndFeel_V2 lays tips out, so the bounds it measured hold the text.
    constexpr float kTipFontSize = 13.0f;
    // Font size, weight and this width limit have to match JUCE's measuring. With other values the
    // lines could break differently and no longer fit the tip's bounds.
    constexpr float kMaxTipWidth = 400.0f;
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (kTipFontSize, juce::Font::bold), tipText (theme));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, kMaxTipWidth);
    layout.draw (g, bounds);
}

void HarmoLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    drawTip (g, text, width, height, applied, true);
}
