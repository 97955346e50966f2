#include "app/ShellDevices.h"

#include "base/TonariumLog.h"

ShellDevices::ShellDevices (juce::AudioDeviceManager& manager, TypeFactory factory)
    : devices (manager)
    , makeTypes (std::move (factory))
{
    if (! makeTypes)
        makeTypes = [&manager] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        { manager.createAudioDeviceTypes (types); };
}

bool ShellDevices::listsADevice (juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
}

juce::String ShellDevices::open (int numInputChannels, int numOutputChannels, const juce::XmlElement* savedSetup)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    makeTypes (types);

    if (savedSetup != nullptr && ! savedSetup->hasTagName ("DEVICESETUP"))
        savedSetup = nullptr;

    const auto savedType = savedSetup != nullptr ? savedSetup->getStringAttribute ("deviceType") : juce::String();
    int chosen = -1;
    juce::Array<bool> scanned;
    scanned.insertMultiple (0, false, types.size());

    if (savedType.isNotEmpty())
    {
        for (int i = 0; i < types.size() && chosen < 0; ++i)
            if (types[i]->getTypeName() == savedType)
                chosen = i;
    }
    else if (savedSetup == nullptr)
    {
        // The first type listing a device, as the manager picks; the last one is left for the
        // manager to scan, since nothing follows it to fall back on.
        for (int i = 0; i < types.size() && chosen < 0; ++i)
        {
            if (i == types.size() - 1)
            {
                chosen = i;
                break;
            }

            types[i]->scanForDevices();
            scanned.set (i, true);

            if (listsADevice (*types[i]))
                chosen = i;
        }
    }

    // A saved setup naming no known type (or none at all) is the manager's to resolve, with
    // every type present as it expects.
    for (int i = 0; i < types.size(); ++i)
    {
        if (chosen >= 0 && i != chosen)
            continue;
        devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types[i]));
        types.set (i, nullptr, false);
    }

    for (int i = 0; i < types.size(); ++i)
    {
        if (auto* type = types[i])
        {
            heldBack.add (type);
            heldBackScanned.add (scanned[i]);
        }
    }
    types.clear (false);

    auto error = devices.initialise (numInputChannels, numOutputChannels, savedSetup, true);

    if (devices.getCurrentAudioDevice() == nullptr && ! allTypesAdded())
    {
        // The saved type has no device now: every type, and its default device, as the
        // manager's own fallback would choose.
        addRemainingTypes();
        error = devices.initialise (numInputChannels, numOutputChannels, nullptr, false);
    }

    if (! deviceRuns (devices))
        error = openAnyRunningDevice (error);

    return error;
}

bool ShellDevices::deviceRuns (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

juce::String ShellDevices::openAnyRunningDevice (juce::String error)
{
    addRemainingTypes();

    const auto failedType = devices.getCurrentAudioDeviceType();
    auto failedOutput = devices.getAudioDeviceSetup().outputDeviceName;
    const auto& types = devices.getAvailableDeviceTypes();

    // A device that failed in open() leaves no name behind: it was the type's default.
    if (auto* type = devices.getCurrentDeviceTypeObject(); failedOutput.isEmpty() && type != nullptr)
        failedOutput = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    int first = 0;
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == failedType)
            first = i + 1;

    if (error.isEmpty())
        error = failedOutput.isNotEmpty() ? failedOutput + " opened with no channels" : juce::String ("no device opened");

    int attempts = 0;
    for (int k = 0; k < types.size(); ++k)
    {
        auto* type = types[(first + k) % types.size()];
        auto names = type->getDeviceNames (false);
        if (const int byDefault = type->getDefaultDeviceIndex (false); byDefault > 0 && byDefault < names.size())
            names.move (byDefault, 0);

        for (const auto& name : names)
        {
            if ((type->getTypeName() == failedType && name == failedOutput) || attempts++ >= kMaxFallbackDevices)
                continue;

            if (devices.getCurrentAudioDeviceType() != type->getTypeName())
            {
                // Closed first: the manager pauses 1.5 s when it switches types under an open device.
                devices.closeAudioDevice();
                devices.setCurrentAudioDeviceType (type->getTypeName(), true);
            }

            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = name;
            setup.useDefaultOutputChannels = true;
            setup.useDefaultInputChannels = true;
            if (const auto result = devices.setAudioDeviceSetup (setup, true); result.isNotEmpty())
                error = result;

            if (deviceRuns (devices))
                return {};
        }
    }

    return error;
}

void ShellDevices::addRemainingTypes()
{
    juce::StringArray joined;
    for (int i = 0; i < heldBack.size(); ++i)
    {
        // The manager scans only the types it holds before its first scan.
        if (! heldBackScanned[i])
            heldBack[i]->scanForDevices();
        joined.add (heldBack[i]->getTypeName() + " (" + juce::String (heldBack[i]->getDeviceNames (false).size()) + " outputs, "
                    + juce::String (heldBack[i]->getDeviceNames (true).size()) + " inputs)");
        devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (heldBack[i]));
    }
    if (! joined.isEmpty())
        TonariumLog::write ("audio: device types joined: " + joined.joinIntoString (", "));

    heldBack.clear (false);
    heldBackScanned.clear();
}
