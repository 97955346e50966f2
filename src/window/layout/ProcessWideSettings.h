#pragma once

class LookContext;
class PrefsService;

/** Copies the stored look and behaviour into what painters and widgets read: the theme and
    accent, glow, effects, fonts and gradients into process-wide state, the frame pacing, note
    names, chord hold and bass keep and chord definitions into the window's look context. The
    window runs it before any child exists and again whenever a layout is applied. Returns true,
    so it can initialise a member. [[ message_thread ]] */
bool applyProcessWideSettings (const PrefsService& prefs, LookContext& look);
