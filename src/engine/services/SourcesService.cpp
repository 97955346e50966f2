#include "engine/services/SourcesService.h"

#include "engine/PluginProcessor.h"

SourceMixer& SourcesService::mixer() noexcept
{
    return processor.sourceMixer;
}

AudioInputSource& SourcesService::audioInput() noexcept
{
    return processor.audioInput;
}

DesktopAudioSource& SourcesService::desktopAudio() noexcept
{
    return processor.desktopSource;
}

void SourcesService::setInputEnabled (bool on)
{
    processor.setInputSourceEnabled (on);
}

void SourcesService::setDesktopEnabled (bool on)
{
    processor.setDesktopSourceEnabled (on);
}

void SourcesService::setInputMono (bool mono)
{
    processor.settings.audioDevice.inputMono = mono;
    processor.audioInput.inputMeterTap.mono = mono;
}

SilentMidiInputs& SourcesService::silentMidiInputs() noexcept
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
