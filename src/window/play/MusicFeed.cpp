#include "window/play/MusicFeed.h"

#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "engine/midi/MidiTrack.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "lesson/LessonClient.h"
#include "look/LookContext.h"
#include "music/ChordDictionary.h"
#include "online/TonariumAnalytics.h"
#include "window/frame/FramePump.h"

#include <algorithm>
#include <iterator>

namespace
{
/** a becomes the sorted union of a and b (both ascending), each note once; scratch keeps storage. */
void mergeInto (std::vector<int>& a, const std::vector<int>& b, std::vector<int>& scratch)
{
    scratch.clear();
    std::set_union (a.begin(), a.end(), b.begin(), b.end(), std::back_inserter (scratch));
    a.swap (scratch);
}
} // namespace

MusicFeed::MusicFeed (PlayService& playService, MidiFileService& midiFileService, PrefsService& prefsService, const MidiTrack* partnerStream, const LookContext& lookToRead)
    : play (playService)
    , midiFile (midiFileService)
    , prefs (prefsService)
    , partnerTrack (partnerStream)
    , look (lookToRead)
{
    // Reserved once, so the frames that follow never grow them.
    for (auto* list : { &sounding, &keys, &partner, &partnerKeys, &merged, &lastSounding, &lastHeld, &lastPartnerNotes })
        list->reserve (128);
}

void MusicFeed::armCapture (CaptureTarget target)
{
    chordCaptureArmed = true;
    chordCaptureTarget = (int) target;
    // The latch still shows what it held when the last capture ended; a chord played before
    // arming must not complete this capture on the first silent frame.
    captureLatch.resetPending = true;
    if (target == CaptureTarget::dialog)
        captureWasLatched = false;
}

bool MusicFeed::run (WidgetCanvas* canvas, LessonClient* lesson, double units, double nowMs)
{
    // 1. Note state: sounding notes, the keys physically down, the pedal.
    bool pedal = false;
    play.takeMusicState (sounding, keys, pedal);

    // 2. The lesson gets the player's own keys only, never pedal-held or partner notes.
    if (lesson != nullptr && lesson->isJoined())
        lesson->setLocalState (keys, pedal);

    // 3. The stamp: a file's load, end or loop rebuilds even when the notes repeat, and starts
    // the piano roll's trail clean; a seek does neither.
    const auto stamp = midiFile.published().restartCount.load (std::memory_order_relaxed);

    // 4. The lesson partner's notes join the local ones.
    readPartner();
    if (! partner.empty())
    {
        mergeInto (sounding, partner, merged);
        mergeInto (keys, partnerKeys, merged);
    }
    const auto partnerChanged = partner != lastPartnerNotes;
    if (partnerChanged)
        lastPartnerNotes = partner;

    // 5 and 6. Bass keep, then chord hold; the end of keeping lets the latch take the next notes.
    const auto& chords = look.chordDisplay();
    const auto changes = holdAndKeep.update (sounding, keys, nowMs, chords.hold);
    const auto& notes = holdAndKeep.currentNotes();
    const auto& heldKeys = holdAndKeep.currentHeld();

    // 7. The last chord, for the label shortcut.
    if (ChordDictionary::maskFor (notes) != 0)
    {
        recentChord.notes = notes;
        recentChord.ms = nowMs;
    }

    // 8. A pending chord capture.
    capture (units, nowMs);

    // 9. Nothing changed: no state is built and no widget is called. A new definitions snapshot
    // rebuilds, so a new label shows without the notes changing.
    const auto definitionsChanged = chords.definitions != lastDefinitions;
    const auto rebuild = notes != lastSounding || heldKeys != lastHeld || definitionsChanged
                         || stamp != lastStamp || changes.held || changes.live || partnerChanged;
    if (definitionsChanged)
        lastDefinitions = chords.definitions;
    if (! rebuild)
        return false;

    // 10. The live state.
    lastSounding = notes;
    lastHeld = heldKeys;
    lastStamp = stamp;
    holdAndKeep.liveState (live, stamp, *chords.definitions);

    // 11. The first chord this installation ever saw.
    firstChord();

    // 12. The held state: a copy of the live one while the latch shows the live notes.
    const auto& latch = holdAndKeep.latch;
    if (latch.shownNotes == notes && latch.shownHeld == heldKeys)
    {
        held = live;
        held.chordHeld = latch.holding;
        held.chordLatched = latch.latched;
    }
    else
    {
        holdAndKeep.heldState (held, stamp, *chords.definitions);
    }
    for (auto* state : { &live, &held })
    {
        state->trackNotes = partner;
        state->track = partnerTrack;
    }

    // 13 and 14. Widgets, then the effects, which always follow the live state.
    if (canvas != nullptr)
    {
        feedWidgets (*canvas);
        canvas->emitEffects (live);
    }
    return true;
}

void MusicFeed::readPartner()
{
    partner.clear();
    partnerKeys.clear();
    if (partnerTrack == nullptr)
        return;

    for (int note = 0; note < 128; ++note)
    {
        if (partnerTrack->velocity[(size_t) note].load (std::memory_order_relaxed) == 0)
            continue;
        partner.push_back (note);
        if ((partnerTrack->held[(size_t) note].load (std::memory_order_relaxed) & 1) != 0)
            partnerKeys.push_back (note);
    }
}

void MusicFeed::capture (double units, double nowMs)
{
    if (! chordCaptureArmed)
    {
        captureWasLatched = false;
        return;
    }

    // The capture latch holds whatever the hold option says.
    auto captureOptions = look.chordDisplay().hold;
    captureOptions.holdLastChord = true;
    captureLatch.update (holdAndKeep.currentNotes(), holdAndKeep.currentHeld(), nowMs, captureOptions);
    const auto latched = captureLatch.latched;
    if (latched && ! captureWasLatched && ChordDictionary::maskFor (captureLatch.shownNotes) != 0)
    {
        // A single pitch class leaves the capture armed for the next chord.
        chordCaptureArmed = false;
        const auto notes = captureLatch.shownNotes;
        if (onChordCaptured != nullptr)
            onChordCaptured (notes, (CaptureTarget) chordCaptureTarget);
    }
    captureWasLatched = latched;

    if (onCaptureRepaint != nullptr && FramePump::advance (capturePanelRepaintUnits, units, 1.0))
        onCaptureRepaint();
}

void MusicFeed::firstChord()
{
    auto& usage = TonariumAnalytics::state();
    if (usage.chordFirstDetected || live.rootPc < 0 || play.heldCount() < 2)
        return;

    usage.chordFirstDetected = true;
    TonariumAnalytics::track ("chord_first_detected", "device_count", listeningInputs != nullptr ? listeningInputs() : 0);
    prefs.save();
}

void MusicFeed::feedWidgets (WidgetCanvas& canvas)
{
    for (auto* frame : canvas.frames)
    {
        auto* widget = frame->widget.get();
        if (widget == nullptr || widget->deviceId.isNotEmpty())
            continue;

        const auto holds = HoldAndKeep::holdApplies (widget->followsChordHold() ? HoldAndKeep::Follows::yes : HoldAndKeep::Follows::no,
                                                     widget->isChordHoldLabel() ? HoldAndKeep::IsChordLabel::yes : HoldAndKeep::IsChordLabel::no,
                                                     look.chordDisplay().hold);
        const auto& chosen = holds ? held : live;
        const auto* shownTrack = chosen.trackNotes.empty() ? nullptr : chosen.track;
        if (shownTrack != widget->shownTrack)
        {
            widget->shownTrack = shownTrack;
            widget->accentPaintChanged();
            widget->repaint();
        }
        widget->setMusicState (chosen);
    }
}
