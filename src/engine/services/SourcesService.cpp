/*
 * Lets the window read and change the processor's audio sources through one reference; apart from
 * the server rejoin and the fault log, the state lives in the processor. Setters for saved choices
 * (gain, record tracks, input device, mono) write the value and then bump storedRevision, while
 * switching the input or the desktop audio is handed on to the processor. The constructor lends
 * the rejoin to the input's meter tap and the destructor takes it back, so the processor must
 * still exist when this service goes.
 */
#include "engine/services/SourcesService.h"

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"

#include <cmath>

bool SourcesService::slotEnabled (int slot) const
{
    return processor.sourceMixer.controls (slot).enabled.load();
}

namespace
{
constexpr juce::uint32 kRecordTrackBits = 0x0f; // tracks T1 to T4
}

float SourcesService::slotGain (int slot) const
{
    return processor.sourceMixer.controls (slot).gain.load();
}

juce::uint32 SourcesService::slotTrackMask (int slot) const
{
    return (juce::uint32) processor.sourceMixer.controls (slot).trackMask.load();
}

void SourcesService::setSlotGain (int slot, float gain)
{
    // NaN would slip through the limit below, as its comparisons with both ends are false.
    // Infinity is refused too instead of becoming the top gain. Finite values are limited: 2.0 is
    // stored as 1.5.
    if (! std::isfinite (gain))
        return;
    processor.sourceMixer.controls (slot).gain = juce::jlimit (0.0f, kMaxSlotGain, gain);
    processor.storedRevision.bump();
}

bool SourcesService::setSlotTrackMask (int slot, juce::uint32 mask)
{
    // Higher bits go before the comparison, so 0x1f counts as 0x0f and is no change when 0x0f is
    // already stored. An unchanged mask neither bumps the revision nor makes the caller rebuild.
    const auto kept = (int) (mask & kRecordTrackBits);
    auto& trackMask = processor.sourceMixer.controls (slot).trackMask;
    if (trackMask.load() == kept)
        return false;
    trackMask = kept;
    processor.storedRevision.bump();
    return true;
}

void SourcesService::setAppSoundEnabled (bool on)
{
    processor.sourceMixer.controls (SourceSlots::kApp).enabled = on;
}

const SourceMixer& SourcesService::mixer() const
{
    return processor.sourceMixer;
}

SourcesService::CaptureHealth SourcesService::captureHealth (int slot) const
{
    const auto& published = processor.sourceMixer.published (slot);
    constexpr auto relaxed = std::memory_order_relaxed;
    // The values fill CaptureHealth by position, so this order must follow the order of its
    // fields: two swapped ints would still compile. Each is loaded separately, so together they
    // need not describe one instant.
    return { published.underruns.load (relaxed), published.pushDrops.load (relaxed), published.overruns.load (relaxed), published.publishedTarget.load (relaxed), published.publishedFill.load (relaxed), published.publishedDrift.load (relaxed) };
}

juce::String SourcesService::takeInputNotice()
{
    auto& input = processor.audioInput;
    // The exchange clears the flag as it reads it, so one fallback gives one notice. An empty
    // notice uses up the flag as well.
    if (input.inputFallbackPending.exchange (false) && input.inputFallbackNotice.isNotEmpty())
        return input.inputFallbackNotice;
    return {};
}

void SourcesService::setInputEnabled (bool on)
{
    processor.setInputSourceEnabled (on);
}

bool SourcesService::inputRunning() const
{
    return processor.audioInput.isRunning();
}

SourcesService::SourcesService (AudioPluginAudioProcessor& owner)
    : processor (owner)
{
    serverRejoin.log = [] (const juce::String& line)
    { TonariumLog::write (line); };
    processor.audioInput.inputMeterTap.serverRejoin = &serverRejoin;
}

SourcesService::~SourcesService()
{
    // Members are destroyed after this body, so the tap drops its pointer while serverRejoin still
    // exists.
    processor.audioInput.inputMeterTap.serverRejoin = nullptr;
}

juce::String SourcesService::heldInput() const
{
    return processor.audioInput.inputMeterTap.heldInput;
}

void SourcesService::setInputDevice (const juce::String& name)
{
    processor.settings.audioDevice.inputDevice = name;
    processor.storedRevision.bump();
    // The name is saved first because the input opens on the saved device. A stopped input stays
    // stopped and finds the new name at its next start.
    if (inputRunning())
        processor.setInputSourceEnabled (true); // reopens the tap on the new device
}

void SourcesService::setDesktopEnabled (bool on)
{
    processor.setDesktopSourceEnabled (on);
}

bool SourcesService::desktopAvailable() const
{
    return processor.desktopSource.available();
}

bool SourcesService::desktopFailed() const
{
    return processor.desktopSource.desktopFailed.load();
}

void SourcesService::setInputMono (bool mono)
{
    processor.settings.audioDevice.inputMono = mono;
    processor.storedRevision.bump();
    // The settings keep the choice for saving; this copy reaches the tap directly, without the
    // reopening a device change needs.
    processor.audioInput.inputMeterTap.mono = mono;
}

SilentMidiInputControl& SourcesService::silentMidiInputs() noexcept
{
    return processor.silentInputs;
}

PermissionRequest::Taken SourcesService::takePermissionRequest()
{
    return processor.pendingPermission.takeWithReason();
}

double SourcesService::preparedSampleRate() const noexcept
{
    return processor.preparedSampleRate;
}
