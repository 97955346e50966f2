/*
 * Builds the source rows and wires their callbacks to the model. An edit travels from the row
 * component through a lambda into `sources`, then out through the model's callback, and all but a
 * gain change end with a list refresh. The lambdas hold a row number, not a pointer, because the
 * window may refill `sources` between the wiring and the click.
 */
#include "options/controls/AudioSourceListModel.h"

#include "options/controls/SourceRowComponent.h"

AudioSourceDesc* AudioSourceListModel::rowAt (int row)
{
    return row >= 0 && row < (int) sources.size() ? &sources[(size_t) row] : nullptr;
}

void AudioSourceListModel::updateList()
{
    if (listBox != nullptr)
        listBox->updateContent();
}

juce::Component* AudioSourceListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (rowAt (row) == nullptr)
    {
        delete existing; // the list box hands ownership over with the pointer
        return nullptr;
    }
    auto* component = dynamic_cast<SourceRowComponent*> (existing);
    if (component == nullptr)
    {
        // Also reached with a null `existing`, where the delete does nothing.
        delete existing;
        component = new SourceRowComponent();
    }

    // A reused row is rewired every time, so it never acts for the row it showed before.
    component->onEnabledToggled = [this, row]
    {
        auto* source = rowAt (row);
        if (source == nullptr || ! source->available)
            return;
        source->enabled = ! source->enabled;
        if (onSourceEnabled)
            onSourceEnabled (source->kind, source->enabled);
        updateList();
    };
    component->onGainChanged = [this, row] (float gain)
    {
        auto* source = rowAt (row);
        if (source == nullptr)
            return;
        source->gain = gain;
        // No list refresh here: the slider being dragged already shows the new value.
        if (onSourceGain)
            onSourceGain (source->kind, gain);
    };
    component->onTrackToggled = [this, row] (int track)
    {
        auto* source = rowAt (row);
        if (source == nullptr || track < 0 || track >= SourceRowComponent::kTracks || source->recording)
            return;
        // Flips one bit: with mask 1 (T1 only), track 2 gives 1 ^ 4 = 5, so T1 and T3.
        source->trackMask ^= 1u << track;
        if (onSourceTracks)
            onSourceTracks (source->kind, source->trackMask);
        updateList();
    };
    component->onMonoToggled = [this, row] (bool mono)
    {
        auto* source = rowAt (row);
        if (source == nullptr)
            return;
        source->mono = mono;
        if (onSourceMono)
            onSourceMono (source->kind, mono);
        updateList();
    };
    // Sets the slider without a notification, so filling a row never reports a gain change.
    component->show (sources[(size_t) row]);
    return component;
}
