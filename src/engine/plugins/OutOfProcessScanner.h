#pragma once

#include "engine/plugins/ScannerSuperprocess.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The custom scanner of the known-plug-in list: scans each file in a scanner helper process
    (without a budget of its own), or in this process when there is no helper. Lane scans do not go
    through it; it serves whoever asks the list itself to scan a file.
*/
class OutOfProcessScanner final : public juce::KnownPluginList::CustomScanner
{
public:
    OutOfProcessScanner (const juce::File& helper, bool helperExists);
    ~OutOfProcessScanner() override;

    /** True when the file was scanned; false when the helper died on it or could not be reached. */
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result, const juce::String& fileOrIdentifier) override;

    /** Ends the helper. */
    void scanFinished() override;

    const juce::File helperExecutable;
    const bool useHelper;

    /** How long a started helper may take to connect; tests shorten it. */
    int connectionTimeoutMs = ScannerSuperprocess::kDefaultConnectionTimeoutMs;

private:
    void dropWorker();

    std::unique_ptr<ScannerSuperprocess> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutOfProcessScanner)
};
