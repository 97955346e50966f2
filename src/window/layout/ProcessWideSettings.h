#pragma once

class AudioPluginAudioProcessor;

/** Copies the stored look and behaviour (theme and accent, glow, effects, frame pacing, fonts,
    note names, chord hold and bass keep, chord definitions, gradients) into the process-wide
    state every painter and widget reads. The window runs it before any child exists and again
    whenever a layout is applied. Returns true, so it can initialise a member. [[ message_thread ]] */
bool applyProcessWideSettings (AudioPluginAudioProcessor& processor);
