/*
 * Ties a marker's life to the editor it covers: listener callbacks resize and delete it, and its
 * first paint logs once, then posts the hook.
 */
#include "app/FirstFrameMarker.h"

#include "base/TonariumLog.h"

void FirstFrameMarker::attachTo (juce::Component& editor)
{
    editor.addAndMakeVisible (new FirstFrameMarker (editor));
}

FirstFrameMarker::FirstFrameMarker (juce::Component& editor)
    : owner (editor)
{
    setInterceptsMouseClicks (false, false);
    setBounds (owner.getLocalBounds());
    owner.addComponentListener (this);
}

FirstFrameMarker::~FirstFrameMarker()
{
    owner.removeComponentListener (this);
}

void FirstFrameMarker::paint (juce::Graphics&)
{
    if (std::exchange (painted, true))
        return;

    TonariumLog::write ("window: first frame painted");

    juce::MessageManager::callAsync ([]
                                     {
                                         if (afterFirstFrame)
                                             afterFirstFrame(); });
}

void FirstFrameMarker::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (owner.getLocalBounds());
}

void FirstFrameMarker::componentBeingDeleted (juce::Component&)
{
    // Parents do not own their children in JUCE, so the marker frees itself here; its destructor
    // still needs the editor to unregister.
    delete this;
}
