#include "engine/services/SourcesService.h"

#include "engine/PluginProcessor.h"

bool SourcesService::slotEnabled (int slot) const
{
    return processor.sourceMixer.controls (slot).enabled.load();
}

void SourcesService::setAppSoundEnabled (bool on)
{
    processor.sourceMixer.controls (SourceSlots::kApp).enabled = on;
}

SourcesService::CaptureHealth SourcesService::captureHealth (int slot) const
{
    const auto& published = processor.sourceMixer.published (slot);
    constexpr auto relaxed = std::memory_order_relaxed;
    return { published.underruns.load (relaxed), published.pushDrops.load (relaxed), published.overruns.load (relaxed), published.publishedTarget.load (relaxed), published.publishedFill.load (relaxed), published.publishedDrift.load (relaxed) };
}

juce::String SourcesService::takeInputNotice()
{
    auto& input = processor.audioInput;
    if (input.inputFallbackPending.exchange (false) && input.inputFallbackNotice.isNotEmpty())
        return input.inputFallbackNotice;
    return {};
}

void SourcesService::setInputEnabled (bool on)
{
    processor.setInputSourceEnabled (on);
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
    processor.audioInput.inputMeterTap.mono = mono;
}

SilentMidiInputControl& SourcesService::silentMidiInputs() noexcept
{
    return processor.silentInputs;
}

Permission SourcesService::takePermissionRequest()
{
    return processor.pendingPermission.take();
}

double SourcesService::preparedSampleRate() const noexcept
{
    return processor.preparedSampleRate;
}
