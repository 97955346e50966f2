/*
 * Plays an SFZ instrument into a stereo pair from queued note, controller and pitch wheel events.
 * loadSfzFile() parses the text, reads the samples and swaps the finished instrument in. The event
 * methods only fill a queue ordered by delay; renderBlock() applies each event at its frame and
 * lets the voices render the stretches between. Note-ons and release triggers both start their
 * voices through startVoice(), which draws on a pool larger than the polyphony by kFadeVoices.
 * Voices are given pointers into the instrument, so they must be stopped before it is replaced.
 */
#include "sfz/Sfizz.h"

#include "base/RegularFile.h"
#include "base/TonariumLog.h"
#include "sfz/Instrument.h"
#include "sfz/Parser.h"
#include "sfz/SampleLoader.h"
#include "sfz/Voice.h"

#include <map>

namespace sfz
{
namespace
{
    constexpr int kDefaultVoices = 64;
    constexpr int kPedalController = 64;
    constexpr int kVolumeController = 7;
    constexpr int kPanController = 10;
    constexpr int kAllSoundOffController = 120;
    constexpr int kResetControllers = 121;
    constexpr int kAllNotesOffController = 123;

    bool isKey (int n) noexcept { return n >= 0 && n < 128; }
} // namespace

Sfizz::Sfizz()
    : loader (std::make_unique<SampleLoader>())
{
    setNumVoices (kDefaultVoices);
}

Sfizz::~Sfizz() = default;

// The check is called before each new sample file and between blocks of frames while one is read;
// true ends the load with "cancelled". With an empty function a load isn't interrupted.
void Sfizz::setLoadCancelCheck (std::function<bool()> shouldCancel)
{
    cancelCheck = std::move (shouldCancel);
}

void Sfizz::setSampleRate (float newRate)
{
    // The negated comparison turns away NaN along with zero and negative rates.
    if (! (newRate > 0.0f) || newRate == sampleRate)
        return;

    sampleRate = newRate;
    resetPlayingState(); // running voices were pitched and timed for the old rate
}

void Sfizz::setSamplesPerBlock (int newSize)
{
    samplesPerBlock = juce::jmax (1, newSize);
}

// A new count drops the sounding voices and allocates. The places beyond the polyphony let
// findVoice() fade a stolen voice while its successor already plays.
void Sfizz::setNumVoices (int numVoices)
{
    const auto count = juce::jlimit (1, kMaxVoices, numVoices);
    if (count == polyphony)
        return;

    polyphony = count;
    voices.clear();
    voices.resize (static_cast<size_t> (count + kFadeVoices));
}

int Sfizz::getNumRegions() const noexcept
{
    return instrument != nullptr ? static_cast<int> (instrument->regions.size()) : 0;
}

// Stolen voices that are still fading count too, so the result can exceed the polyphony.
int Sfizz::getNumActiveVoices() const noexcept
{
    int count = 0;
    for (const auto& v : voices)
        count += v.isActive() ? 1 : 0;
    return count;
}

// Builds the new instrument aside and swaps it in only when complete. A failed load drops the old
// instrument as well, so getNumRegions() then gives 0 and lastLoadError holds the reason. No lock
// is taken, so this must not overlap renderBlock().
bool Sfizz::loadSfzFile (const std::string& path)
{
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (juce::String::fromUTF8 (path.c_str()))
                                                        : juce::File();
    auto loaded = std::make_unique<Instrument>();
    const auto result = file == juce::File() ? juce::Result::fail ("the path is not absolute")
                                             : load (file, *loaded);

    // Voices were given pointers to regions and samples of the old instrument, so this has to run
    // before either branch below frees it.
    resetPlayingState();

    if (result.failed())
    {
        instrument.reset();
        lastLoadError = result.getErrorMessage();
        TonariumLog::write ("sfz: cannot load " + file.getFileName() + ": " + lastLoadError);
        return false;
    }

    instrument = std::move (loaded);
    lastLoadError.clear();
    return true;
}

// The first fault ends the load, so a single missing sample fails the whole instrument. What was
// put in the target by then is incomplete, and loadSfzFile() discards it.
juce::Result Sfizz::load (const juce::File& file, Instrument& into)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("the file does not exist");

    juce::MemoryBlock bytes;

    switch (RegularFile::read (file, kMaxSfzFileBytes, bytes))
    {
        case RegularFile::ReadOutcome::ok:
            break;
        case RegularFile::ReadOutcome::tooLarge:
            return juce::Result::fail ("the file is too large for an instrument definition");
        case RegularFile::ReadOutcome::notRegular:
        case RegularFile::ReadOutcome::unreadable:
            return juce::Result::fail ("the file cannot be read");
    }

    const auto text = RegularFile::textOf (bytes.getData(), bytes.getSize());

    ParsedInstrument parsed;
    if (const auto parse = Parser::parse (text, parsed); parse.failed())
        return parse;

    if (! parsed.skippedOpcodes.isEmpty())
        TonariumLog::write ("sfz: " + file.getFileName() + ": skipped what this sampler does not play: "
                            + parsed.skippedOpcodes.joinIntoString (", "));

    if (parsed.regions.empty())
        return juce::Result::fail ("the file defines no region");

    const auto packFolder = file.getParentDirectory();
    // Regions that play the same file share one Sample. Three regions naming files A, B and A get
    // the indexes 0, 1 and 0, and A is read once.
    std::map<juce::String, int> indexByFile;
    juce::int64 totalValues = 0;

    for (auto& region : parsed.regions)
    {
        if (region.sample.isEmpty())
            return juce::Result::fail ("a region has no sample");

        juce::File sampleFile;
        if (const auto resolved = SampleLoader::resolve (packFolder, parsed.defaultPath, region.sample, sampleFile);
            resolved.failed())
            return resolved;

        const auto key = sampleFile.getFullPathName();
        if (const auto found = indexByFile.find (key); found != indexByFile.end())
        {
            region.sampleIndex = found->second;
            continue;
        }

        if (cancelCheck && cancelCheck())
            return juce::Result::fail ("cancelled");

        auto sample = std::make_unique<Sample>();
        if (const auto read = loader->read (sampleFile, *sample, cancelCheck); read.failed())
            return read;

        // Counts floats, not frames: a stereo sample of 1,000,000 frames adds 2,000,000. The cast
        // comes first so that the product is formed in 64 bits.
        totalValues += static_cast<juce::int64> (sample->numFrames()) * sample->frames.getNumChannels();
        if (totalValues > kMaxTotalSampleValues)
            return juce::Result::fail ("the samples are too large to hold in memory");

        region.sampleIndex = static_cast<int> (into.samples.size());
        indexByFile[key] = region.sampleIndex;
        into.samples.push_back (std::move (sample));
    }

    // The map stores indexes into these regions, so it is built after the move. By now each region
    // has a valid sampleIndex, which startVoice() uses without a check.
    into.regions = std::move (parsed.regions);
    into.buildRegionMap();
    return juce::Result::ok();
}

// Pitch bend, volume, pan and the clock keep their values.
void Sfizz::resetPlayingState() noexcept
{
    allSoundOff();
    numEvents = 0;
    noteIsOn.fill (false);
}

// Release triggers that wait for the pedal are forgotten, not fired. Held keys stay marked in
// noteIsOn, which is why resetPlayingState() clears that itself.
void Sfizz::allSoundOff() noexcept
{
    for (auto& v : voices)
        v.kill();

    releaseWaitsForPedal.fill (false);
    pedalDown = false;
}

void Sfizz::noteOn (int delay, int noteNumber, int velocity) noexcept
{
    // In MIDI a note-on with velocity 0 means note-off.
    if (velocity <= 0)
        noteOff (delay, noteNumber, 0);
    else if (isKey (noteNumber))
        queue ({ delay, EventType::noteOn, noteNumber, juce::jmin (127, velocity) });
}

void Sfizz::noteOff (int delay, int noteNumber, int velocity) noexcept
{
    if (isKey (noteNumber))
        queue ({ delay, EventType::noteOff, noteNumber, velocity });
}

void Sfizz::cc (int delay, int ccNumber, int ccValue) noexcept
{
    if (ccNumber >= 0 && ccNumber < 128)
        queue ({ delay, EventType::controller, ccNumber, juce::jlimit (0, 127, ccValue) });
}

void Sfizz::pitchWheel (int delay, int pitch) noexcept
{
    queue ({ delay, EventType::pitchWheel, 0, juce::jlimit (-8192, 8191, pitch) });
}

void Sfizz::queue (const Event& event) noexcept
{
    if (numEvents == kMaxQueuedEvents)
        return; // a block with more events than this cannot be played as sent

    // Keep the queue ordered by delay; events of the same frame keep their order.
    auto e = event;
    e.delay = juce::jmax (0, e.delay);
    int i = numEvents++;
    // Inserts from the back: a delay of 5 added to 0, 10, 10 gives 0, 5, 10, 10. The strict
    // comparison puts a further 10 after the two already there, so a note-off can't overtake its
    // note-on.
    while (i > 0 && events[(size_t) i - 1].delay > e.delay)
    {
        events[(size_t) i] = events[(size_t) i - 1];
        --i;
    }
    events[(size_t) i] = e;
}

void Sfizz::renderBlock (float** buffers, size_t numFrames, int numOutputs) noexcept
{
    // Returns before the queue is touched, so its events wait for the next call.
    if (buffers == nullptr || numOutputs < 1 || buffers[0] == nullptr || buffers[1] == nullptr)
        return;

    auto* left = buffers[0];
    auto* right = buffers[1];
    const auto total = static_cast<int> (numFrames);
    juce::FloatVectorOperations::clear (left, total);
    juce::FloatVectorOperations::clear (right, total);

    int e = 0;
    int position = 0;

    // Splits the block at the events. With 512 frames and events at 0 and 200, it applies the
    // first, renders frames 0 to 199, applies the second and renders 200 to 511.
    while (position < total)
    {
        while (e < numEvents && events[(size_t) e].delay <= position)
            apply (events[(size_t) e++]);

        // Events still queued lie after position, so next is greater than position and the loop
        // always moves on.
        const auto next = e < numEvents ? juce::jmin (events[(size_t) e].delay, total) : total;

        if (instrument != nullptr)
            for (auto& v : voices)
                v.render (left + position, right + position, next - position);

        // Advanced per stretch, not per block, so that note-on times are exact to the frame.
        clock += static_cast<juce::uint64> (next - position);
        position = next;
    }

    while (e < numEvents) // events past the block's end take effect at its end
        apply (events[(size_t) e++]);

    // Delays count from the start of the block, so an event carried over would land on the wrong
    // frame.
    numEvents = 0;

    // Pan works as a balance: it lowers the opposite side and never raises one. At 0.5 the left
    // gain is 0.5 and the right stays 1; in the middle both are 1.
    if (volumeGain != 1.0f || panPosition != 0.0f)
    {
        juce::FloatVectorOperations::multiply (left, volumeGain * juce::jmin (1.0f, 1.0f - panPosition), total);
        juce::FloatVectorOperations::multiply (right, volumeGain * juce::jmin (1.0f, 1.0f + panPosition), total);
    }
}

void Sfizz::apply (const Event& event) noexcept
{
    switch (event.type)
    {
        case EventType::noteOn:
            startNote (event.number, event.value);
            break;

        case EventType::noteOff:
            releaseNote (event.number);
            break;

        case EventType::pitchWheel:
            // Kept for voices that start later; the sounding ones are updated at once, each by its
            // own region's bend range.
            pitchBend = event.value;
            for (auto& v : voices)
                if (v.isActive())
                    v.setBend (bendCentsFor (*v.region()));
            break;

        case EventType::controller:
            switch (event.number)
            {
                case kPedalController:
                    setPedal (event.value >= 64);
                    break;
                case kVolumeController:
                    // A squared curve: 127 gives 1, and 64 gives 4096 / 16129, about 0.25 or -12
                    // dB.
                    volumeGain = static_cast<float> (event.value * event.value) / (127.0f * 127.0f);
                    break;
                case kPanController:
                    // 64 is the exact middle and 127 gives 1. A value of 0 would give -64 / 63, so
                    // it is clamped to -1.
                    panPosition = juce::jlimit (-1.0f, 1.0f, static_cast<float> (event.value - 64) / 63.0f);
                    break;
                case kAllSoundOffController:
                    allSoundOff();
                    break;
                case kResetControllers:
                    setPedal (false);
                    pitchBend = 0;
                    break;
                case kAllNotesOffController:
                    // The pedal goes up first, otherwise releaseNote() would leave the voices
                    // sustained instead of releasing them.
                    setPedal (false);
                    for (int note = 0; note < 128; ++note)
                        if (noteIsOn[(size_t) note])
                            releaseNote (note);
                    break;
                default:
                    break;
            }
            break;
    }
}

// The wheel has 8192 steps down but 8191 up, so each side has its own divisor and reaches its full
// range. bendDownCents is normally negative, and the minus sign keeps the direction: -200 at wheel
// -8192 gives -200 cents.
float Sfizz::bendCentsFor (const Region& r) const noexcept
{
    return pitchBend >= 0 ? r.bendUpCents * static_cast<float> (pitchBend) / 8191.0f
                          : -r.bendDownCents * static_cast<float> (pitchBend) / 8192.0f;
}

void Sfizz::startNote (int note, int velocity) noexcept
{
    // Recorded even without an instrument or a matching region, since releaseNote() and the
    // release triggers rely on it.
    noteIsOn[(size_t) note] = true;
    noteOnVelocity[(size_t) note] = velocity;
    noteOnClock[(size_t) note] = clock;
    // Striking the key again cancels the release trigger still waiting from its last note-off.
    releaseWaitsForPedal[(size_t) note] = false;

    if (instrument == nullptr)
        return;

    const auto& regionIndices = instrument->attackRegionsByKey[(size_t) note];

    // Groups first: the new regions turn off what they name, never each other.
    for (const auto index : regionIndices)
    {
        const auto& r = instrument->regions[(size_t) index];
        if (! r.matches (note, velocity))
            continue;

        // A voice whose region has off_by=2 stops when a region of group 2 starts. Voices without
        // an off_by are left alone.
        for (auto& v : voices)
            if (v.isActive() && v.region()->offBy && *v.region()->offBy == r.group)
                v.turnOff();
    }

    for (const auto index : regionIndices)
        if (const auto& r = instrument->regions[(size_t) index]; r.matches (note, velocity))
            startVoice (r, note, velocity, 0.0f);
}

void Sfizz::releaseNote (int note) noexcept
{
    // A second note-off for the same key must not fire the release regions again.
    if (! noteIsOn[(size_t) note])
        return;

    noteIsOn[(size_t) note] = false;

    for (auto& v : voices)
    {
        if (! v.isActive() || ! v.keyHeld || v.note() != note)
            continue;

        if (pedalDown)
        {
            // Clearing keyHeld keeps a later note-off of the same key, struck again under the
            // pedal, from touching this voice.
            v.keyHeld = false;
            v.sustainedByPedal = true;
        }
        else
        {
            v.noteOff();
        }
    }

    // Under the pedal the note still sounds, so its release regions wait until setPedal() lifts
    // it.
    if (pedalDown)
        releaseWaitsForPedal[(size_t) note] = true;
    else
        fireReleaseTriggers (note);
}

void Sfizz::fireReleaseTriggers (int note) noexcept
{
    if (instrument == nullptr)
        return;

    // Release regions are chosen by the velocity of the note-on. The held time includes any time
    // under the pedal: 96000 frames at 48 kHz are 2 seconds, and an rt_decay of 6 then gives -12
    // dB.
    const auto velocity = noteOnVelocity[(size_t) note];
    const auto heldSeconds = static_cast<float> (clock - noteOnClock[(size_t) note]) / sampleRate;

    for (const auto index : instrument->releaseRegionsByKey[(size_t) note])
    {
        const auto& r = instrument->regions[(size_t) index];
        if (r.matches (note, velocity))
            startVoice (r, note, velocity, -r.rtDecayDbPerSecond * heldSeconds);
    }
}

void Sfizz::setPedal (bool down) noexcept
{
    // Controllers may repeat a position; only a change acts, so a repeated pedal-up has no effect.
    if (down == pedalDown)
        return;

    pedalDown = down;
    if (down)
        return;

    for (auto& v : voices)
        if (v.isActive() && v.sustainedByPedal)
            v.noteOff();

    for (int note = 0; note < 128; ++note)
    {
        if (releaseWaitsForPedal[(size_t) note])
        {
            releaseWaitsForPedal[(size_t) note] = false;
            fireReleaseTriggers (note);
        }
    }
}

// Picks the voice for a new note, stealing one if the polyphony is reached. Stolen voices don't
// count as sounding, as their place has already been given away. Null comes back only if there are
// no voices at all, and the voice returned may still be active when the pool is used up.
Voice* Sfizz::findVoice() noexcept
{
    Voice* free = nullptr;
    Voice* oldestReleasing = nullptr;
    Voice* oldest = nullptr;
    Voice* oldestStolen = nullptr;
    int sounding = 0;

    for (auto& v : voices)
    {
        if (! v.isActive())
        {
            if (free == nullptr)
                free = &v;
            continue;
        }

        if (v.isStolen())
        {
            if (oldestStolen == nullptr || v.startedAt() < oldestStolen->startedAt())
                oldestStolen = &v;
            continue;
        }

        ++sounding;
        if (v.isReleasing() && (oldestReleasing == nullptr || v.startedAt() < oldestReleasing->startedAt()))
            oldestReleasing = &v;
        if (oldest == nullptr || v.startedAt() < oldest->startedAt())
            oldest = &v;
    }

    if (sounding < polyphony && free != nullptr)
        return free;

    // Full: the oldest releasing (else the oldest) voice fades out in a spare voice's time.
    auto* victim = oldestReleasing != nullptr ? oldestReleasing : oldest;
    // With a polyphony of 64 and 64 sounding voices, the victim starts to fade and the new note
    // takes a spare place, so 64 still count as sounding.
    if (free != nullptr && victim != nullptr)
    {
        victim->steal();
        return free;
    }

    // Not even a spare voice is free: cut the oldest fading one.
    return oldestStolen != nullptr ? oldestStolen : victim;
}

// Needs a loaded instrument, which both callers have checked. The voice gets plain pointers to the
// region and the sample; they hold because the instrument's lists don't change after loading.
void Sfizz::startVoice (const Region& r, int note, int velocity, float extraGainDb) noexcept
{
    auto* voice = findVoice();
    if (voice == nullptr)
        return;

    Voice::Start how;
    how.region = &r;
    how.sample = instrument->samples[(size_t) r.sampleIndex].get();
    how.note = note;
    how.velocity = velocity;
    how.engineSampleRate = sampleRate;
    how.bendCents = bendCentsFor (r);
    how.extraGainDb = extraGainDb;
    how.startedAt = clock;
    voice->start (how);
}
} // namespace sfz
