#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Publishes the application's window as a live video source for other applications.

    The main window's frame loop creates it when live output is switched on; the processor owns
    it and destroys it at teardown. On Linux the window is published through PipeWire
    (PipeWireLiveOutput); without a daemon that answers create() returns null and the options
    panel says the feature is not available. [[ message_thread ]]
*/
class LiveOutput
{
public:
    /** How alpha is published; the processor stores the value as an int clamped to 0..2. */
    enum AlphaMode
    {
        straightAlpha = 0,
        premultipliedAlpha = 1,
        bothAlphaModes = 2 // a second output, named with " Premultiplied" appended
    };

    virtual ~LiveOutput() = default;

    /** The platform's live output, or null where there is none (no PipeWire daemon answers). */
    static std::unique_ptr<LiveOutput> create();

    /** The name of the sharing protocol, used in the options panel's wording. */
    static juce::String protocolName();

    /** Starts publishing the window behind nativeView, cropped by cropTop pixels. Returns false
        with the reason in error. */
    virtual bool start (void* nativeView, int cropTop, const juce::String& name, AlphaMode alphaMode, juce::String& error) = 0;
    virtual void stop() = 0;

    /** Follows the window each frame: its size, the crop, and its native view, which changes
        when the window is rebuilt (a new background does that). The published streams stay
        through a new view, so a consumer's link survives it; a null view is ignored. */
    virtual void updateGeometry (void* nativeView, int cropTop) = 0;

    virtual bool isRunning() const = 0;
    virtual bool isPublished() const = 0;
    virtual bool canReportClients() const = 0;
    virtual bool hasClients() const = 0;

    /** The sentence that ended a session that stopped running on its own (its service went
        away, say); empty while it runs, after stop and when nothing failed. */
    virtual juce::String failure() const { return {}; }
};
