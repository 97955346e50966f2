/*
 * Works out, one audio block at a time, where the beat stands and adds the clicks that fall due to
 * a buffer. For a block that holds samples, advance hands over to one of followHost, followFile or
 * runOwnClock, which publishes tempo, meter and beat and starts clicks. The host and file paths
 * compute the position afresh from outside data and write it into the own clock through handOver,
 * while runOwnClock counts samples from whatever state it finds. A single click voice lives across
 * blocks, so renderClick carries on a click that an earlier block began. prepare comes first,
 * since it fixes the sample rate and beat length.
 */
#include "engine/audio/Metronome.h"

#include <algorithm>
#include <cmath>

namespace
{
/** One click voice: index 0 of each pair is the accented click, index 1 the plain one. */
struct Voice
{
    double frequencyHz[2];
    double lengthMs[2];
    float amplitude;
};

// Rows are picked by the sound setting, and renderClick ties the waveform to the same number (1
// triangle, 2 noise), so moving a row parts it from its waveform.
constexpr Voice kVoices[Metronome::kNumVoices] {
    { { 1000.0, 800.0 }, { 30.0, 20.0 }, 0.40f },
    { { 1320.0, 990.0 }, { 36.0, 26.0 }, 0.34f },
    { { 2100.0, 1700.0 }, { 14.0, 11.0 }, 0.55f },
    { { 2400.0, 1900.0 }, { 10.0, 7.0 }, 0.32f },
};

// Shortens and softens the plain click: for row 0 that gives 20 ms * 0.6 = 12 ms at 0.40 * 0.45 =
// 0.18.
constexpr double kSubdivisionLengthFactor = 0.6;
constexpr float kSubdivisionAmplitudeFactor = 0.45f;
constexpr double kTempoChangeEpsilon = 1.0e-6;
// Floor for lengths used as divisors, so that a segment with a zero length cannot cause a division
// by zero.
constexpr double kMinQuarterLength = 1.0e-9;
constexpr int kMaxShownNumerator = 16;
constexpr int kMaxShownDenominator = 32;

// Each load or store is atomic by itself but orders nothing else, so a reader may see a new beat
// beside an old bar.
constexpr auto relaxed = std::memory_order_relaxed;

/** Bar and beat numbers from positions that come from outside (host, file); kept in int range. */
int toInt (double value)
{
    // The clamp comes before the cast because converting a double beyond int's range is undefined.
    return (int) juce::jlimit (-1.0e9, 1.0e9, value);
}

// The tempo counts quarter notes while a beat is one note of the denominator: 120 bpm at 44100 Hz
// gives 22050 samples for a denominator of 4 and 11025 for 8.
double samplesPerBeatFor (double bpm, int denominator, double sampleRate)
{
    return (60.0 / std::max (bpm, 1.0)) * sampleRate * (4.0 / (double) std::max (denominator, 1));
}
} // namespace

Metronome::Metronome() = default;

void Metronome::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // Stored together with the beat length they produced, so runOwnClock sees no tempo change in
    // its first block and does not rescale.
    lastBpm = control.bpm.load (relaxed);
    lastDenominator = std::max (1, control.denominator.load (relaxed));
    samplesPerBeat = samplesPerBeatFor (lastBpm, lastDenominator, sampleRate);
    restartClock();
}

void Metronome::restartClock()
{
    // Resets the private clock alone; the beat length stays, and the published values are left to
    // the caller.
    silenceClick();
    samplesIntoBeat = 0.0;
    clockBeat = 0;
    clockBar = 0;
    samplesIntoSubdivision = 0.0;
    subdivisionIndex = 0;
}

void Metronome::advance (juce::AudioBuffer<float>& clickBuffer, int numSamples, juce::AudioPlayHead* hostPlayHead, const FileClock& file)
{
    if (! clickBuffer.hasBeenCleared())
        clickBuffer.clear();

    // Taken whichever source leads, so a request made while the host or a file plays does not
    // linger and fire later. There the restarted clock is soon overwritten by handOver.
    const bool resetTaken = control.resetRequest.exchange (false);

    if (resetTaken)
    {
        restartClock();
        shown.currentBeat.store (0, relaxed);
        shown.currentBar.store (0, relaxed);
        shown.beatFraction.store (0.0f, relaxed);
    }

    const int m = std::min (numSamples, clickBuffer.getNumSamples());

    if (m <= 0)
        return;

    // Read once so that the meter cannot change within a block. The floor of 1 keeps the later
    // modulo and divisions away from zero.
    const Settings settings { std::max (1, control.numerator.load (relaxed)),
                              std::max (1, control.denominator.load (relaxed)),
                              std::max (1, control.subdivision.load (relaxed)),
                              control.running.load (relaxed),
                              control.accent.load (relaxed) };

    if (hostPlayHead != nullptr && control.hostSync.load (relaxed))
    {
        // A host that is stopped, or gives no usable tempo or position, falls through to the file
        // and then to the own clock.
        if (const auto position = hostPlayHead->getPosition())
        {
            const auto hostBpm = position->getBpm();

            const auto hostPpq = position->getPpqPosition();

            // A tempo of zero or less is no tempo: it would make the beat infinitely long.
            if (hostBpm.hasValue() && *hostBpm > 0.0 && std::isfinite (*hostBpm)
                && hostPpq.hasValue() && std::isfinite (*hostPpq) && position->getIsPlaying())
            {
                followHost (*position, settings, clickBuffer, m);
                return;
            }
        }
    }

    // An ended file still leads, so its last count stays on show; passing playing as the moving
    // flag stops new clicks there.
    if (file.followFile && (file.playing || file.ended) && file.meterSegs != nullptr && file.numMeterSegs > 0)
    {
        followFile (file, settings, clickBuffer, m, file.playing);
        return;
    }

    runOwnClock (settings, resetTaken, clickBuffer, m);
}

void Metronome::followHost (const juce::AudioPlayHead::PositionInfo& position, const Settings& settings, juce::AudioBuffer<float>& clickBuffer, int m)
{
    // Both values may be dereferenced only because advance has checked that they are present.
    const double hostBpm = *position.getBpm();
    const double q = *position.getPpqPosition();
    const auto signature = position.getTimeSignature();
    const int num = signature.hasValue() ? signature->numerator : settings.numerator;
    const int den = signature.hasValue() ? signature->denominator : settings.denominator;

    shown.tempoSource.store ((int) TempoSource::host, relaxed);
    // A beat is a quarter note on this path, so the denominator plays no part; handOver is told so
    // by the 4 passed below.
    samplesPerBeat = 60.0 / hostBpm * sampleRate;
    shown.shownBpm.store (hostBpm, relaxed);
    shown.tempoLocked.store (true, relaxed);
    shown.shownNumerator.store (juce::jlimit (1, kMaxShownNumerator, num), relaxed);
    shown.shownDenominator.store (juce::jlimit (1, kMaxShownDenominator, den), relaxed);

    // Example in 6/8: a bar is 3 quarters, so q = 7.5 lies 1.5 into its bar, giving beat floor(8 *
    // 1.5 / 4) = 3 and bar floor(7.5 / 3) = 2, both counted from 0.
    const double barQuarters = num * 4.0 / (double) std::max (den, 1);
    const double inBar = barQuarters > 0.0 ? std::fmod (q, barQuarters) : 0.0;

    // Kept inside the shown meter, which the beat displays size themselves by.
    const int shownNum = shown.shownNumerator.load (relaxed);
    shown.currentBeat.store (juce::jlimit (0, shownNum - 1, toInt (std::floor (den * inBar * 0.25))), relaxed);
    shown.currentBar.store (toInt (std::floor (q / std::max (barQuarters, kMinQuarterLength))), relaxed);
    shown.beatFraction.store ((float) (q - std::floor (q)), relaxed);

    // The host clock clicks on every quarter note, whatever the denominator.
    const double next = std::floor (q) + 1.0;

    // At 22050 samples per quarter a block of 512 covers about 0.023, so from q = 3.99 it reaches
    // quarter 4 and the click starts near sample 220. A quarter exactly at the block's end counts
    // here, clamped to the last sample; the next block then looks for the one after it.
    if (q + m / samplesPerBeat >= next)
    {
        shown.tickCount.fetch_add (1, relaxed);

        if (settings.running)
        {
            const int offset = juce::jlimit (0, m - 1, toInt ((next - q) * samplesPerBeat));
            // In 7/8 a bar is 3.5 quarters: quarter 7 leaves 0 and is a downbeat, quarter 4 leaves
            // 0.5 and is not.
            startClickIn (clickBuffer, offset, std::fmod (next, barQuarters) < 0.5 ? ClickKind::downbeat : ClickKind::beat);
        }
    }

    // Hand the position over as the file clock does, so that the own clock neither inherits the
    // host's beat length under its own tempo nor a stale phase when the host stops.
    handOver (q - std::floor (q), hostBpm, 4);

    if (settings.running)
        renderClick (clickBuffer, m);
}

// Call it after the source has stored its beat, bar and samplesPerBeat, since all three are read
// here.
void Metronome::handOver (double beatPhase, double beatBpm, int beatDenominator)
{
    clockBeat = shown.currentBeat.load (relaxed);
    clockBar = std::max (0, shown.currentBar.load (relaxed));
    samplesIntoBeat = samplesIntoSubdivision = beatPhase * samplesPerBeat;
    subdivisionIndex = 0;
    // The source's tempo, not the user's, so that runOwnClock notices the difference and rescales.
    // Half a beat at 100 bpm (13230 of 26460 samples) becomes 11025 of 22050 at 120.
    lastBpm = beatBpm;
    lastDenominator = beatDenominator;
}

void Metronome::followFile (const FileClock& file, const Settings& settings, juce::AudioBuffer<float>& clickBuffer, int m, bool moving)
{
    const double p0 = file.blockStartPosition;

    // The last segment that has started (they are ascending); during a count-in the first one
    // extends backwards.
    const auto* end = file.meterSegs + file.numMeterSegs;
    // Finds the first segment starting after the position; the one before it applies, so a
    // position exactly on a start already uses the new segment.
    const auto* after = std::upper_bound (file.meterSegs, end, (float) p0, [] (float position, const MeterSegment& s)
                                          { return position < s.seconds; });
    const auto& segment = after == file.meterSegs ? file.meterSegs[0] : *(after - 1);
    const double spq = std::max ((double) segment.secondsPerQuarter, kMinQuarterLength);
    const double qpb = std::max ((double) segment.quartersPerBar, kMinQuarterLength);
    // Quarters since the start of the bar in which the segment begins. With a start at 10 s, 0.5 s
    // per quarter, beat 18, barStartBeat 16 and 4 quarters per bar, 12 s gives 4 + 2 = 6: one bar
    // on, 2 quarters in. In a count-in, x = -1 floors to bar -1 with 3 quarters in, so the beats
    // still count upwards.
    const double x = (p0 - segment.seconds) / spq + segment.beat - segment.barStartBeat;
    const double bars = std::floor (x / qpb);
    const int bar = toInt (bars + segment.barIndex);
    const double inBar = x - qpb * bars;

    // Scaled to real time: 0.5 s per quarter at a tempoScale of 1.5 is 180 bpm.
    const double fileTempo = 60.0 / spq * file.tempoScale;
    const double b = segment.denominator * inBar * 0.25;
    const int num = juce::jlimit (1, kMaxShownNumerator, (int) segment.numerator);
    const int den = juce::jlimit (1, kMaxShownDenominator, (int) segment.denominator);

    shown.tempoSource.store ((int) TempoSource::file, relaxed);
    samplesPerBeat = samplesPerBeatFor (fileTempo, den, sampleRate);
    shown.shownBpm.store (fileTempo, relaxed);
    shown.shownNumerator.store (num, relaxed);
    shown.shownDenominator.store (den, relaxed);
    shown.tempoLocked.store (file.fileBpm > 0.0, relaxed);

    const double p = juce::jlimit (0.0, (double) num, b);
    const double wholeBeats = std::floor (p);
    shown.currentBeat.store (juce::jlimit (0, num - 1, (int) wholeBeats), relaxed);
    shown.currentBar.store (std::max (bar, 0), relaxed);
    shown.beatFraction.store ((float) (p - wholeBeats), relaxed);

    // After a jump the sounding click belongs to the old position, so it is cut.
    if (file.changeCount != lastChangeCount)
    {
        lastChangeCount = file.changeCount;
        clickRemaining = 0;
        shown.tickCount.fetch_add (1, relaxed);
    }

    const double next = wholeBeats + 1.0;

    if (moving && next > p && p + m / std::max (samplesPerBeat, 1.0) >= next)
    {
        shown.tickCount.fetch_add (1, relaxed);

        if (settings.running)
        {
            // Counted in real samples, as samplesPerBeat already includes the tempo scale.
            const int offset = juce::jlimit (0, std::max (m, 1) - 1, toInt ((next - p) * samplesPerBeat));
            // Reaching the numerator means the next bar's first beat: in 4/4, p = 3.99 gives next
            // = 4, a downbeat.
            startClickIn (clickBuffer, offset, next >= num - 1.0e-9 ? ClickKind::downbeat : ClickKind::beat);
        }
    }

    // The own clock takes over seamlessly when the file stops.
    handOver (p - wholeBeats, fileTempo, den);

    if (settings.running)
        renderClick (clickBuffer, m);
}

void Metronome::runOwnClock (const Settings& settings, bool resetTaken, juce::AudioBuffer<float>& clickBuffer, int m)
{
    const double ownBpm = control.bpm.load (relaxed);
    const int num = settings.numerator;
    const int den = settings.denominator;
    const int sub = settings.subdivision;

    shown.tempoSource.store ((int) TempoSource::own, relaxed);
    shown.tempoLocked.store (false, relaxed);
    shown.shownBpm.store (ownBpm, relaxed);
    shown.shownNumerator.store (num, relaxed);
    shown.shownDenominator.store (den, relaxed);

    // Only the display drops to beat 0. The clock's own counters keep their values, so switching
    // on again resumes from them unless a reset is taken.
    if (! settings.running)
    {
        shown.currentBeat.store (0, relaxed);
        shown.beatFraction.store (0.0f, relaxed);
        return;
    }

    // A new tempo keeps the fraction of the beat already elapsed.
    if (std::abs (ownBpm - lastBpm) > kTempoChangeEpsilon || den != lastDenominator)
    {
        const double fraction = samplesPerBeat > 0.0 ? samplesIntoBeat / samplesPerBeat : 0.0;
        samplesPerBeat = samplesPerBeatFor (ownBpm, den, sampleRate);
        samplesIntoBeat = fraction * samplesPerBeat;
        lastBpm = ownBpm;
        lastDenominator = den;
    }

    if (resetTaken)
    {
        shown.currentBeat.store (0, relaxed);
        shown.currentBar.store (0, relaxed);
        shown.tickCount.fetch_add (1, relaxed);
        // Needs no startClickIn: restartClock has already silenced the old click, and nothing
        // precedes sample 0.
        startClick (0, ClickKind::downbeat);
    }

    const double subdivisionLength = samplesPerBeat / sub;

    for (int i = 0; i < m; ++i)
    {
        samplesIntoBeat += 1.0;
        samplesIntoSubdivision += 1.0;

        if (samplesIntoBeat >= samplesPerBeat)
        {
            // Subtracting keeps the remainder, so fractional beat lengths do not drift: at 130 bpm
            // and 44100 Hz a beat is about 20353.85 samples, and some 0.15 carries over.
            samplesIntoBeat -= samplesPerBeat;
            subdivisionIndex = 0;
            // The modulo also brings the beat back into range after the numerator was lowered:
            // beat 6 under a new numerator of 4 goes to 7 % 4 = 3.
            clockBeat = (clockBeat + 1) % num;

            if (clockBeat == 0)
                ++clockBar;

            shown.currentBeat.store (clockBeat, relaxed);
            shown.currentBar.store (clockBar, relaxed);
            shown.tickCount.fetch_add (1, relaxed);
            startClickIn (clickBuffer, i, clockBeat == 0 ? ClickKind::downbeat : ClickKind::beat);
            // Subdivisions are measured from the beat's true start, remainder included.
            samplesIntoSubdivision = samplesIntoBeat;
        }
        else if (sub > 1 && subdivisionIndex < sub - 1 && samplesIntoSubdivision >= subdivisionLength)
        {
            // The beat itself is the first of the sub clicks, so only sub - 1 are made here: with
            // 3 per beat of 22050 samples they fall at 7350 and 14700, and the index limit stops a
            // third from sounding beside the next beat.
            samplesIntoSubdivision -= subdivisionLength;
            ++subdivisionIndex;
            startClickIn (clickBuffer, i, ClickKind::subdivision);
        }
    }

    shown.beatFraction.store ((float) (samplesIntoBeat / samplesPerBeat), relaxed);
    // Plays the last click started, or one still ringing, to the block's end; startClickIn has
    // rendered what came before.
    renderClick (clickBuffer, m);
}

void Metronome::triggerClick (int offset, ClickKind kind)
{
    startClick (offset, kind);
}

void Metronome::startClick (int offset, ClickKind kind)
{
    // Only the row is clamped, while clickSound keeps the raw value: a setting of 7 plays row 3 as
    // a sine.
    const int soundValue = control.sound.load (relaxed);
    const auto& voice = kVoices[juce::jlimit (0, kNumVoices - 1, soundValue)];
    const bool accented = kind == ClickKind::downbeat && control.accent.load (relaxed);
    const int entry = accented ? 0 : 1;

    double lengthMs = voice.lengthMs[entry];
    clickFrequency = voice.frequencyHz[entry];
    clickAmplitude = voice.amplitude;

    if (kind == ClickKind::subdivision)
    {
        lengthMs *= kSubdivisionLengthFactor;
        clickAmplitude *= kSubdivisionAmplitudeFactor;
    }

    clickSound = soundValue;
    // clickLength stays fixed as the fade's divisor while clickRemaining counts down; 30 ms at
    // 44100 Hz is about 1323 samples.
    clickLength = clickRemaining = std::max (1, (int) (sampleRate * lengthMs * 0.001));
    clickOffset = offset;
    clickPhase = 0.0;
}

void Metronome::startClickIn (juce::AudioBuffer<float>& clickBuffer, int offset, ClickKind kind)
{
    // One voice: the click sounding so far plays up to the new one's start instead of being
    // dropped, which would lose every click but the last of a block with several.
    renderClick (clickBuffer, offset);
    // Must follow the render, as it overwrites the voice. With clicks at 100 and 300, the second
    // call first writes samples 100 to 299 of the first click.
    startClick (offset, kind);
}

void Metronome::silenceClick()
{
    clickRemaining = 0;
    clickOffset = 0;
}

void Metronome::renderClick (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (clickRemaining <= 0)
        return;

    const double step = juce::MathConstants<double>::twoPi * clickFrequency / sampleRate;
    const int start = std::max (clickOffset, 0);
    // The offset holds for one call, so a click still ringing in the next block goes on from its
    // sample 0.
    clickOffset = 0;

    const int n = std::min (numSamples, buffer.getNumSamples());
    const int numChannels = buffer.getNumChannels();

    // A click due beyond this block begins at the next block's first sample.
    if (start >= n || numChannels == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    // Volume is read per call, so a change also reaches a click already sounding.
    const float level = clickAmplitude * control.volume.load (relaxed);
    const float length = (float) std::max (clickLength, 1);

    for (int i = start; clickRemaining > 0 && i < n; ++i)
    {
        double wave = std::sin (clickPhase);

        // The arcsine of a sine is a triangle, which 2 / pi scales back to -1..1; sound 2
        // multiplies the sine by noise in that range instead.
        if (clickSound == 1)
            wave = (2.0 / juce::MathConstants<double>::pi) * std::asin (wave);
        else if (clickSound == 2)
            wave *= 2.0 * noise.nextFloat() - 1.0;

        clickPhase += step;

        // A linear fade from full level down to 1 / clickLength.
        const float sample = ((float) clickRemaining / length) * (float) wave * level;

        // One value goes to all channels, so phase and noise advance once per sample and the
        // channels stay identical.
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] += sample;

        --clickRemaining;
    }
}
