/*
 * Gives access to the processor's settings and forwards preference and layout reads and writes to
 * it; values() reads without marking a change, edit() marks one.
 */
#include "engine/services/PrefsService.h"

#include "engine/PluginProcessor.h"

// The revision moves before the caller writes, and once per call: a reference kept and written
// later counts no further change.
Settings& PrefsService::edit() noexcept
{
    processor.storedRevision.bump();
    return processor.settings;
}

std::uint64_t PrefsService::revision() const noexcept
{
    return processor.storedRevision.current();
}

// Moves no revision by itself; record() pairs it with storedRevision() so that a holder that only
// reads counts no change here.
Settings& PrefsService::settings() noexcept
{
    return processor.settings;
}

StoredRevision& PrefsService::storedRevision() noexcept
{
    return processor.storedRevision;
}

const Settings& PrefsService::values() const noexcept
{
    return processor.settings;
}

void PrefsService::save() const
{
    processor.saveAppPrefs();
}

void PrefsService::load()
{
    processor.loadAppPrefs();
}

void PrefsService::apply (const juce::XmlElement& prefs)
{
    processor.applyAppPrefs (prefs);
}

std::unique_ptr<juce::XmlElement> PrefsService::createXml() const
{
    return processor.createAppPrefsXml();
}

void PrefsService::writeLayoutAudio (juce::XmlElement& audio) const
{
    processor.writeLayoutAudio (audio);
}

void PrefsService::readLayoutAudio (const juce::XmlElement& audio)
{
    processor.readLayoutAudio (audio);
}

AutoUpdater& PrefsService::autoUpdater() noexcept
{
    return processor.autoUpdater;
}
