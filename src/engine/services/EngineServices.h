#pragma once

class MidiFileService;
class PlayService;
class PluginsService;
class PrefsService;
class SourcesService;
class TakesService;

/** The engine as the window and the application see it: one service per feature. The processor
    implements it and outlives every holder of the reference; the services it hands out live as
    long as it does. [[ message_thread ]] unless a service's call says otherwise.
*/
class EngineServices
{
public:
    virtual ~EngineServices() = default;

    virtual PlayService& play() noexcept = 0;
    virtual SourcesService& sources() noexcept = 0;
    virtual TakesService& takes() noexcept = 0;
    virtual MidiFileService& midiFile() noexcept = 0;
    virtual PluginsService& plugins() noexcept = 0;
    virtual PrefsService& prefs() noexcept = 0;
    virtual const PrefsService& prefs() const noexcept = 0;
};
