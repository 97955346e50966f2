/*
 * Lays out and paints a status bar whose optional items drop out one after another as it narrows,
 * with a file's playback position in a strip along the top. resized() is the centre: changes such
 * as a new key, note or hidden item call it, and it stores the areas that paint() and the mouse
 * handlers read. If a note does not fit beside the items, a reduced layout replaces the full one.
 * User actions leave through callbacks that may be unset, while scrubbing writes straight to the
 * player.
 */
#include "window/chrome/StatusBar.h"

#include "engine/midifile/MidiFileTransport.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"
#include "music/NoteNames.h"
#include "music/StaffNotation.h"

#include <cmath>

namespace
{
constexpr int kGap = 8;
constexpr int kButtonHeight = 28;
constexpr int kStripHeight = 6;
constexpr int kNoteMinWidth = 92;
constexpr int kMidiLightGlow = 4; // the lit light's halo reaches this far past its area
constexpr int kDividerSlot = 16;
constexpr juce::uint32 kMidiGreen = 0xFF3DDC8A;
const juce::String kMidiLabel ("MIDI in");
const juce::String kKeyLabel ("Key");
const juce::String kEllipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

int widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidth (text);
}

/** Places a button of ideal width in the next slot: a squeezed button keeps its ideal width,
    centred on the slot. */
void placeButton (juce::Component& c, int ideal, int& x, int& a, int rowTop, int rowHeight)
{
    // x is the next free position and a the width left; both move by the same amount, so x + a
    // stays constant. With 60 left and an ideal width of 100, the slot is 60 wide, the button
    // starts 20 before it, and nothing is left for a gap.
    const int w = juce::jmin (a, ideal);
    a -= w;
    c.setBounds (x + (w - ideal) / 2, rowTop + (rowHeight - kButtonHeight) / 2, ideal, kButtonHeight);
    c.setVisible (true);
    const int gap = juce::jmin (a, kGap);
    x += w + gap;
    a -= gap;
}

// Unlike placeButton, this narrows the component itself to the space left. The height is clamped
// when set because a very low row makes the callers' height negative.
void placeBar (juce::Component& c, int natural, int height, int& x, int& a, int rowTop, int rowHeight)
{
    const int w = juce::jmin (a, natural);
    a -= w;
    c.setBounds (x, rowTop + (rowHeight - height) / 2, w, juce::jmax (0, height));
    c.setVisible (true);
    const int gap = juce::jmin (a, kGap);
    x += w + gap;
    a -= gap;
}
} // namespace

StatusBar::StatusBar()
{
    recordControl.setTooltip (juce::CharPointer_UTF8 ("Start / stop recording \xe2\x80\x94 click the \xe2\x96\xbe to pick a format"));
    // The callback is looked up at click time, so the owner can set or replace it after
    // construction.
    recordControl.onRecord = [this]
    {
        if (onRecord)
            onRecord();
    };
    recordControl.onMenu = [this]
    { showRecordMenu(); };

    grabButton.icon = IconTextButton::grab;
    grabButton.style = IconTextButton::faceplate;
    grabButton.dashedBorder = true;
    // This asks the same callback as grabClicked, but shows no saved note and does not call
    // onClipGrabbed.
    grabButton.getFiles = [this]
    { return onGrabClip ? onGrabClip() : juce::Array<juce::File>(); };
    grabButton.onClick = [this]
    { grabClicked(); };
    clipSeconds = 15;
    // An empty text differs from the one relabelGrab builds, so its early return is not taken and
    // the tooltip gets set too.
    grabButton.setButtonText ({});
    relabelGrab();

    sustainButton.style = IconTextButton::faceplate;
    sustainButton.dotColour = LookContext::defaults().theme().danger; // until placed in a window
    sustainButton.setTooltip ("Toggle sustain");
    sustainButton.onClick = [this]
    {
        // The click only asks for the opposite state. The button's look changes when setSustain is
        // called.
        if (onSustainLatch)
            onSustainLatch (! sustainLatched);
    };

    revealButton.style = IconTextButton::faceplate;
    revealButton.setTooltip ("Reveal the saved file in the file manager");
    revealButton.onClick = [this]
    { revealClicked(); };

    audioSettingsButton.style = IconTextButton::faceplate;
    audioSettingsButton.setTooltip ("Choose an audio device");
    audioSettingsButton.onClick = [this]
    {
        if (onAudioSettings)
            onAudioSettings();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &recordControl, &grabButton, &sustainButton })
        addAndMakeVisible (c);
    // These two start hidden; placeSavedNote shows one of them when its note needs it.
    addChildComponent (revealButton);
    addChildComponent (audioSettingsButton);
}

StatusBar::~StatusBar()
{
    // The timer stops and the bars go first, while the other members still exist, whatever order
    // they are declared in.
    stopTimer();
    transportBar.reset();
    metronomeBar.reset();
}

void StatusBar::setMetronomeBar (std::unique_ptr<juce::Component> bar, std::function<int (int)> naturalWidth)
{
    // Assigning deletes any former bar, which takes itself out of its parent as JUCE components
    // do. The new bar stays hidden until the next resized(), because no layout is run here.
    metronomeBar = std::move (bar);
    metronomeNaturalWidth = std::move (naturalWidth);
    if (metronomeBar != nullptr)
        addChildComponent (*metronomeBar);
}

void StatusBar::setTransportBar (std::unique_ptr<juce::Component> bar, std::function<int (int)> naturalWidth)
{
    transportBar = std::move (bar);
    transportNaturalWidth = std::move (naturalWidth);
    // A null bar is accepted: resized() then treats the transport as not shown.
    if (transportBar != nullptr)
        addChildComponent (*transportBar);
}

juce::Font StatusBar::itemFont() const
{
    return LookContext::of (*this).uiFont (14.5f, 500);
}

juce::Font StatusBar::keyNameFont() const
{
    return LookContext::of (*this).uiFont (14.5f, 700);
}

juce::Font StatusBar::noteFont() const
{
    return LookContext::of (*this).uiFont (12.5f, 500);
}

//==============================================================================
void StatusBar::showSavedMessage (const juce::File& file, int extraStems)
{
    if (file.getFullPathName().isEmpty())
        return;
    // A non-empty savedFile also makes placeSavedNote choose the reveal button, so it is set and
    // cleared together with the note text.
    savedFile = file.getFullPathName();
    noteText = "Saved to " + savedFile;
    if (extraStems > 0)
        noteText << " +" << extraStems << " stems";
    // Starting the timer again restarts its interval, so a message that replaces another gets the
    // full time.
    startTimer (kNoteMs);
    resized();
}

void StatusBar::showNote (const juce::String& text)
{
    // Without this the new note would inherit the reveal button of an earlier saved file.
    savedFile.clear();
    noteText = text;
    startTimer (kNoteMs);
    resized();
}

void StatusBar::setNoAudioDevice (DeviceRunning running)
{
    if (audioDevice == running)
        return;
    audioDevice = running;
    resized();
    repaint();
}

void StatusBar::timerCallback()
{
    noteText.clear();
    savedFile.clear();
    // JUCE timers repeat until stopped, and one expiry is enough.
    stopTimer();
    resized();
}

void StatusBar::relabelGrab()
{
    const auto text = "Grab " + juce::String (clipSeconds) + " s";
    if (grabButton.getButtonText() == text)
        return;
    grabButton.setButtonText (text);
    grabButton.setTooltip (juce::String (juce::CharPointer_UTF8 ("Audio only \xe2\x80\x94 click to save the last "))
                           + juce::String (clipSeconds) + " seconds, or drag it into your DAW");
    grabButton.repaint();
}

void StatusBar::setSustain (bool latched)
{
    sustainLatched = latched;
    sustainButton.style = latched ? IconTextButton::accentOutline : IconTextButton::faceplate;
    sustainButton.repaint();
}

void StatusBar::setNoteNames (int spelling)
{
    keySpelling = spelling;
    resized();
}

void StatusBar::setKeyIndex (int index)
{
    keyIndex = StaffNotation::clampKey (index);
    resized();
}

void StatusBar::setItemShown (int item, bool shown)
{
    // The item number becomes an array index below, so values outside the range are ignored.
    if (item < 0 || item >= kItemCount)
        return;
    itemShown[(size_t) item] = shown;
    resized();
}

void StatusBar::setMidiActive (bool active)
{
    if (active == midiActive)
        return;
    midiActive = active;
    // Only the light's surroundings are repainted. The halo starts 3 pixels left of midiArea, so
    // the area is widened to redraw or erase it whole, then clipped to the bar.
    if (itemShown[midiItem] && ! midiArea.isEmpty())
        repaint (midiArea.expanded (kMidiLightGlow).getIntersection (getLocalBounds()));
}

//==============================================================================
int StatusBar::keyWidth() const
{
    // paint() starts the key name 6 after the label's width, so the 14 leaves 8 spare behind the
    // name. The added kGap is taken off again when keyArea is set.
    return widthOf (itemFont(), kKeyLabel) + widthOf (keyNameFont(), NoteNames::keyNameSpelledOut (keyIndex, keySpelling)) + 14 + kGap;
}

// Splits the height between the scrub strip and the item row. With a file shown, a height of 40
// gives a strip of 6 and a row of 34 starting at 6. Otherwise the strip is empty, which also turns
// off scrubbing in the mouse handlers.
void StatusBar::layoutStrip (int& rowTop, int& rowHeight)
{
    const int w = getWidth(), h = getHeight();
    if (fileShown && player != nullptr && itemShown[transportItem])
        scrubStrip = { 0, 0, w, juce::jmax (0, juce::jmin (h, kStripHeight)) };
    else
        scrubStrip = {};
    rowTop = scrubStrip.getHeight();
    rowHeight = juce::jmax (0, h - rowTop);
}

void StatusBar::resized()
{
    int y0 = 0, r = 0;
    layoutStrip (y0, r);
    const int h = getHeight();
    // The metronome's height comes from the whole bar, the transport's from the row under the
    // strip. At a height of 40 with the strip shown they are 32 and 30.
    const int mh = juce::jmin (h, 42) - 8;
    const int th = juce::jmin (r, 34) - 4;

    const bool recShown = itemShown[recordItem];
    const bool metShown = itemShown[metronomeItem] && metronomeBar != nullptr;
    const bool transShown = itemShown[transportItem] && transportBar != nullptr && fileShown && player != nullptr;

    const int recW = recShown ? recordControl.getIdealWidth() + kGap : 0;
    const int transNatural = transShown && transportNaturalWidth ? transportNaturalWidth (th) : 0;
    const int metNatural = metShown && metronomeNaturalWidth ? metronomeNaturalWidth (mh) : 0;
    const int transW = transShown ? transNatural + kGap : 0;

    // Optional items in dropping order, with their natural widths including the gap after them.
    struct Optional
    {
        bool in;
        int width;
    };
    Optional met { metShown, metNatural + kGap };
    Optional grab { itemShown[grabItem], grabButton.getIdealWidth() + kGap };
    // The 31 is the 23 used at placement plus kGap. Of the 23, paint() uses 15 for the light and
    // leaves 8 after the text.
    Optional midi { itemShown[midiItem], widthOf (itemFont(), kMidiLabel) + 31 };
    Optional sus { itemShown[sustainItem], sustainButton.getIdealWidth() + kGap };
    Optional key { itemShown[keyItem], keyWidth() };

    // Leaves a margin of 12 at each end.
    const int available = juce::jmax (0, getWidth() - 24);
    Optional* order[] = { &met, &grab, &midi, &sus, &key };
    for (auto* item : order)
    {
        // Record and transport are never dropped, so their widths are always in the sum, as is the
        // divider's 16. Say record takes 200 and the items 150, 100, 90, 80 and 100: the sum is
        // 736. With 600 available the metronome goes, and the next pass finds 586 and stops.
        int sum = recW + transW + 16;
        for (auto* other : order)
            if (other->in)
                sum += other->width;
        if (sum <= available)
            break;
        item->in = false;
    }

    int x = 12, a = available;
    if (key.in)
    {
        // The key is taken from the right end first, so the items placed from the left cannot run
        // into it. In a bar 624 wide, a is 600; a key of 92 leaves 508 and sits from 520 to 612.
        const int kw = juce::jmin (key.width - kGap, a);
        a -= kw;
        keyArea = { 12 + a, y0, kw, r };
        a -= juce::jmin (a, kGap);
    }
    else
    {
        keyArea = {};
    }

    if (recShown)
        placeButton (recordControl, recordControl.getIdealWidth(), x, a, y0, r);
    else
        recordControl.setVisible (false);

    if (grab.in)
        placeButton (grabButton, grabButton.getIdealWidth(), x, a, y0, r);
    else
        grabButton.setVisible (false);

    // The divider needs an item on both sides. The key does not count, as it stands apart at the
    // right end.
    if ((recShown || grab.in) && (midi.in || met.in || transShown || sus.in))
    {
        const int d = juce::jmin (a, kDividerSlot);
        dividerX = x + d / 2;
        x += d;
        a -= d;
    }
    else
    {
        // A negative position tells paint() to draw no divider.
        dividerX = -1;
    }

    if (sus.in)
        placeButton (sustainButton, sustainButton.getIdealWidth(), x, a, y0, r);
    else
        sustainButton.setVisible (false);

    if (midi.in)
    {
        const int w = juce::jmin (a, widthOf (itemFont(), kMidiLabel) + 23);
        midiArea = { x, y0, w, r };
        a -= w;
        const int gap = juce::jmin (a, kGap);
        x += w + gap;
        a -= gap;
    }
    else
    {
        midiArea = {};
    }

    if (metronomeBar != nullptr)
    {
        if (met.in)
            placeBar (*metronomeBar, metNatural, mh, x, a, y0, r);
        else
            metronomeBar->setVisible (false);
    }
    if (transportBar != nullptr)
    {
        if (transShown)
            placeBar (*transportBar, transNatural, th, x, a, y0, r);
        else
            transportBar->setVisible (false);
    }

    // The offset of 4 and the width less 8 leave a margin on both sides of the note. False means
    // that there is a note but too little room for it; having no note counts as success.
    if (! placeSavedNote ({ x + 4, y0 }, { juce::jmax (0, a - 8), r }))
        layoutReduced();
    repaint();
}

// Starts the row again from the left edge with just record, transport and note, giving the note
// the space of everything else. It undoes what resized() has placed, so each optional item must be
// hidden or have its area emptied here.
void StatusBar::layoutReduced()
{
    int y0 = 0, r = 0;
    layoutStrip (y0, r);
    int a = juce::jmax (0, getWidth() - 24), x = 12;

    grabButton.setVisible (false);
    sustainButton.setVisible (false);
    if (metronomeBar != nullptr)
        metronomeBar->setVisible (false);
    midiArea = {};
    keyArea = {};
    dividerX = -1;

    if (itemShown[recordItem])
        placeButton (recordControl, recordControl.getIdealWidth(), x, a, y0, r);
    else
        recordControl.setVisible (false);

    if (transportBar != nullptr)
    {
        const bool shown = fileShown && player != nullptr && itemShown[transportItem];
        const int th = juce::jmin (r, 34) - 4;
        if (shown)
            placeBar (*transportBar, transportNaturalWidth ? transportNaturalWidth (th) : 0, th, x, a, y0, r);
        else
            transportBar->setVisible (false);
    }

    // The result is not needed: if the note still does not fit, it simply stays hidden.
    placeSavedNote ({ x + 4, y0 }, { juce::jmax (0, a - 8), r });
}

bool StatusBar::placeSavedNote (juce::Point<int> origin, juce::Point<int> size)
{
    // Cleared before any return, so a note that has ended or does not fit leaves no old text or
    // button behind.
    shownNote.clear();
    revealButton.setVisible (false);
    audioSettingsButton.setVisible (false);
    noteArea = { origin.x, origin.y, size.x, size.y };

    // A timed note first; else, while no device runs, the standing one.
    const bool standing = noteText.isEmpty() && audioDevice != DeviceRunning::yes;
    // A timed note only covers the standing one: once timerCallback() clears noteText, the layout
    // it runs brings the device note back.
    const auto text = ! standing ? noteText : juce::String (audioDevice == DeviceRunning::serverAway ? kServerAwayNote : kNoAudioDeviceNote);
    if (text.isEmpty())
        return true;
    auto* button = standing ? &audioSettingsButton : (savedFile.isNotEmpty() ? &revealButton : nullptr);

    const int buttonSpace = button != nullptr ? button->getIdealWidth() + kGap : 0;
    // With a button 80 wide the note needs 80 + 8 + 92 = 180, or it is not shown at all.
    if (size.x < buttonSpace + kNoteMinWidth)
        return false;
    const int avail = juce::jmax (20, size.x - buttonSpace);

    const auto font = noteFont();
    auto shown = text;
    if (widthOf (font, shown) > avail)
    {
        // Shorten from the front, one whole character at a time, keeping the tail (a path's
        // file name) readable.
        auto rest = text.substring (1);
        // At least one character is kept, even if that is still too wide. A long path may end up
        // as an ellipsis followed by /take.wav.
        while (rest.length() >= 2 && widthOf (font, kEllipsis + rest) > avail)
            rest = rest.substring (1);
        shown = kEllipsis + rest;
    }
    shownNote = shown;
    // The area shrinks to the text so that the button can sit right behind it; the upper limit
    // holds when even the shortest text is too wide.
    const int noteWidth = juce::jmax (0, juce::jmin (avail, widthOf (font, shown)));
    noteArea = { origin.x, origin.y, noteWidth, size.y };
    if (button != nullptr)
    {
        button->setBounds (origin.x + noteWidth + kGap, origin.y + (size.y - kButtonHeight) / 2, button->getIdealWidth(), kButtonHeight);
        button->setVisible (true);
    }
    return true;
}

//==============================================================================
void StatusBar::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (theme.chromeBar));
    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (0, 0, w, 1);

    if (! scrubStrip.isEmpty() && player != nullptr)
    {
        const auto strip = scrubStrip.toFloat();
        g.setColour (juce::Colour (theme.bgDeepest));
        g.fillRect (strip);
        const double length = player->published().lengthSeconds.load();
        const double position = player->published().displayPosition.load();
        // A length of zero gives an empty bar instead of a division by zero, and positions outside
        // the file are clamped. 30 seconds of 120 fill a quarter.
        const float f = length > 0.0 ? (float) juce::jmin (1.0, juce::jmax (position, 0.0) / length) : 0.0f;
        if (f > 0.0f)
        {
            g.setColour (ReadableText::markOn (juce::Colour (theme.accent), juce::Colour (theme.bgDeepest)));
            g.fillRect (strip.withWidth (strip.getWidth() * f));
        }
        if (length > 0.0 && player->published().barTimes != nullptr && ! player->published().barTimes->empty())
        {
            const auto& marks = *player->published().barTimes;
            const float perMark = strip.getWidth() / (float) juce::jmax ((int) marks.size(), 1);
            // Thins out the marks so they stay about 5 pixels apart or more on average. 400 marks
            // on 600 pixels have 1.5 each, so step is 4 and every fourth is drawn.
            const int step = perMark >= 5.0f ? 1 : (int) std::ceil (5.0f / perMark);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x57));
            for (size_t k = 0; k < marks.size(); k += (size_t) step)
            {
                const double t = marks[k];
                // Marks at the very start or end would only lie on the strip's edges.
                if (t > 0.0 && t < length)
                    g.fillRect (strip.getX() + (float) (t / length) * strip.getWidth(), strip.getY(), 1.0f, strip.getHeight());
            }
        }
        g.setColour (juce::Colours::white);
        // The line is 2 wide and centred on the position, so at the start half of it falls outside
        // the strip.
        g.fillRect (strip.getX() + strip.getWidth() * f - 1.0f, strip.getY(), 2.0f, strip.getHeight());
    }

    if (dividerX >= 0)
    {
        g.setColour (juce::Colour (theme.chromeDivider));
        g.fillRect ((float) dividerX, (float) h / 2.0f - 9.0f, 1.0f, 18.0f);
    }

    if (itemShown[midiItem] && ! midiArea.isEmpty())
    {
        const auto area = midiArea.toFloat();
        const float cy = area.getCentreY();
        if (midiActive)
        {
            g.setColour (juce::Colour (0x403DDC8Au));
            // The halo and the light below share a centre, 3.5 right of the area's edge. The halo
            // is drawn first so that the light lies on top.
            g.fillEllipse (area.getX() - 3.0f, cy - 6.5f, 13.0f, 13.0f);
        }
        g.setColour (juce::Colour (kMidiGreen).withAlpha ((juce::uint8) (midiActive ? 0xFF : 0x66)));
        g.fillEllipse (area.getX(), cy - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (itemFont());
        g.drawText (kMidiLabel, midiArea.withTrimmedLeft (15), juce::Justification::centredLeft, false);
    }

    if (shownNote.isNotEmpty() && ! noteArea.isEmpty())
    {
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (noteFont());
        g.drawText (shownNote, noteArea, juce::Justification::centredLeft, false);
    }

    if (itemShown[keyItem] && ! keyArea.isEmpty())
    {
        const int wKey = widthOf (itemFont(), kKeyLabel);
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (itemFont());
        g.drawText (kKeyLabel, keyArea.withWidth (wKey + 4), juce::Justification::centredLeft, false);
        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (keyNameFont());
        // The trim is limited to the area's width because a squeezed key area can be narrower than
        // its label.
        g.drawText (NoteNames::keyNameSpelledOut (keyIndex, keySpelling), keyArea.withTrimmedLeft (juce::jmin (keyArea.getWidth(), wKey + 6)), juce::Justification::centredLeft, false);
    }
}

//==============================================================================
void StatusBar::seekTo (float mouseX)
{
    // An empty strip would also make the division below one by zero.
    if (player == nullptr || scrubStrip.isEmpty())
        return;
    const double length = player->published().lengthSeconds.load();
    if (length > 0.0)
    {
        // Dragging past either end holds the first or last position. On a strip 800 wide, x = 200
        // in a file of 120 seconds asks for 30 seconds.
        const double f = juce::jlimit (0.0, 1.0, (double) (mouseX - (float) scrubStrip.getX()) / (double) scrubStrip.getWidth());
        player->requestSeek (f * length);
    }
    repaint (scrubStrip);
}

void StatusBar::mouseDown (const juce::MouseEvent& e)
{
    // The allowance lets a press slightly below the thin strip still count as scrubbing.
    if (scrubStrip.isEmpty() || player == nullptr || e.position.y > (float) (scrubStrip.getBottom() + kScrubAllowance))
        return;
    scrubbing = true;
    // Playback is stopped and the flags are set before the first position is requested. mouseUp()
    // finishes the scrub through endScrub().
    player->silentChase = true;
    player->flushRequest = true;
    player->playing = false;
    seekTo (e.position.x);
}

void StatusBar::mouseDrag (const juce::MouseEvent& e)
{
    if (scrubbing)
        seekTo (e.position.x);
}

void StatusBar::mouseUp (const juce::MouseEvent& e)
{
    if (scrubbing)
    {
        // The flag is cleared even if the player has gone during the drag. Returning here keeps a
        // scrub released over the key from opening its menu.
        scrubbing = false;
        if (player != nullptr)
            player->endScrub();
        return;
    }
    if (itemShown[keyItem] && keyArea.contains (e.getPosition()))
        showKeyMenu();
}

void StatusBar::lookAndFeelChanged()
{
    // The button holds a copy of the colour, so a theme change has to write it again. The layout
    // is redone because widths are measured in the look's fonts.
    sustainButton.dotColour = LookContext::of (*this).theme().danger;
    resized();
}

void StatusBar::parentHierarchyChanged()
{
    // The look is found from this component, so a new parent may bring another theme.
    sustainButton.dotColour = LookContext::of (*this).theme().danger;
}

//==============================================================================
void StatusBar::grabClicked()
{
    if (! onGrabClip)
        return;
    const auto files = onGrabClip();
    // No files, or a first file that is not on disk, ends the grab with neither a note nor a
    // callback.
    if (files.isEmpty() || ! files.getFirst().existsAsFile())
        return;
    // The note names the first file and counts the others as stems, so five files give +4 stems.
    showSavedMessage (files.getFirst(), files.size() - 1);
    if (onClipGrabbed)
        onClipGrabbed (files);
}

void StatusBar::revealClicked()
{
    const juce::File file (savedFile);
    // The file may have been moved or deleted while its note was up, so it is checked at the
    // click.
    if (savedFile.isNotEmpty() && juce::File::isAbsolutePath (savedFile) && file.existsAsFile())
        file.revealToUser();
}

//==============================================================================
juce::PopupMenu StatusBar::keyMenu() const
{
    juce::PopupMenu menu, major, minor;
    const auto& keys = StaffNotation::keys();
    for (int i = 0; i < (int) keys.size(); ++i)
    {
        auto& target = keys[(size_t) i].mode == 0 ? major : minor;
        // Ids are the index in the full key list plus one, because JUCE reports 0 for a dismissed
        // menu. Both submenus share this numbering, so the handler need not know which one was
        // used.
        target.addItem (i + 1, NoteNames::respellLeadingLetter (keys[(size_t) i].name, keySpelling), true, i == keyIndex);
    }
    menu.addSectionHeader ("Key");
    menu.addSubMenu ("Major", major);
    menu.addSubMenu ("Minor", minor);
    return menu;
}

juce::PopupMenu StatusBar::recordMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("RECORD AS");
    menu.addItem (1, "Audio (wav)", true, recordFormat == RecordFormat::audio);
    // Without video the entry stays listed but cannot be picked.
    menu.addItem (2, "Video + audio (" + videoContainer + ")", videoAvailable, recordFormat == RecordFormat::video);
    menu.addItem (3, "MIDI performance (mid)", true, recordFormat == RecordFormat::midi);
    menu.addSeparator();
    juce::PopupMenu::Item note ("Video captures the visualization plus audio.");
    note.itemID = 4;
    note.isEnabled = false;
    menu.addItem (note);
    return menu;
}

std::function<void (int)> StatusBar::keyMenuHandler (StatusBar& bar)
{
    // The menu is asynchronous and the bar may be deleted while it is open; the weak reference
    // then gives null and the choice is dropped.
    return [weak = juce::WeakReference<StatusBar> (&bar)] (int id)
    {
        auto* self = weak.get();
        if (self == nullptr || id <= 0 || id > StaffNotation::kNumKeys)
            return;
        // Id 5 means key index 4. Picking the current key again skips the layout but still calls
        // onKeyChosen.
        if (id - 1 != self->keyIndex)
        {
            self->keyIndex = id - 1;
            self->resized();
        }
        if (self->onKeyChosen)
            self->onKeyChosen (id - 1);
    };
}

std::function<void (int)> StatusBar::recordMenuHandler (StatusBar& bar)
{
    return [weak = juce::WeakReference<StatusBar> (&bar)] (int id)
    {
        auto* self = weak.get();
        // Only the three formats; the note and anything else a menu may report are ignored.
        if (self == nullptr || id <= 0 || id > 3 || (id == 2 && ! self->videoAvailable))
            return;
        const auto format = (RecordFormat) (id - 1); // the items list the formats in order
        if (format != self->recordFormat)
        {
            self->recordFormat = format;
            // The control keeps its own copy for its badge. It must be updated before resized(),
            // which asks for the ideal width that depends on that badge.
            self->recordControl.recordFormat = format;
            self->resized();
        }
        if (self->onRecordFormat)
            self->onRecordFormat (format);
    };
}

void StatusBar::showKeyMenu()
{
    // The key is painted, not a component of its own, so the menu is anchored to its area in
    // screen coordinates.
    const auto options = juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (keyArea));
    keyMenu().showMenuAsync (options, keyMenuHandler (*this));
}

void StatusBar::showRecordMenu()
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (&recordControl);
    // The menu is a snapshot of the current format and video state, built afresh each time it
    // opens.
    recordMenu().showMenuAsync (options, recordMenuHandler (*this));
}
