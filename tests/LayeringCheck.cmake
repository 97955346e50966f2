# Fails when a source folder includes a JUCE module it may not use, or a folder it does not sit
# on, or when the folders' declared uses form a cycle.
# Run as: cmake -DSOURCE_DIR=<src> -P LayeringCheck.cmake
cmake_minimum_required(VERSION 3.22)   # IN_LIST below
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# Each checked folder has a short key. uses_<key> lists the keys it sits on directly; it may
# include those and everything they sit on. allowed_<key> lists the JUCE modules it may include
# (all when unset).
set(folder_music "music")
set(folder_base "base")
set(folder_online "online")
set(folder_platform "platform")
set(folder_scanmessages "scanmessages")
set(folder_paint "look/paint")
set(folder_sfz "sfz")
set(folder_midi "engine/midi")
set(folder_midifile "engine/midifile")
set(folder_audio "engine/audio")
set(folder_recording "engine/recording")
set(folder_plugins "engine/plugins")
set(folder_instruments "engine/instruments")
set(folder_settings "engine/settings")
set(folder_uisettings "uisettings")
set(folder_engine "engine")
set(folder_scanner "scanner")
set(folder_canvas "canvas")
set(folder_look "look")
set(folder_fx "look/fx")
set(folder_glow "look/glow")
set(folder_lesson "lesson")
set(folder_widgets "widgets")
set(folder_options "options")
set(folder_window "window")
set(checked music base online platform scanmessages paint sfz midi midifile audio recording plugins
            instruments settings engine uisettings look fx glow scanner lesson canvas widgets options window)

# Folders above every checked one: no checked folder may include them.
set(folder_app "app")
set(above app)

set(uses_music "")
set(uses_base "")                      # below the network code: the sampler needs the log, not curl
set(uses_online "base;music")
set(uses_platform "base")
set(uses_scanmessages "")              # the scanner helper links it and JUCE only
set(uses_paint "base")                 # the one guarded number reader
set(uses_sfz "base")                   # the sampler may log, nothing more
set(uses_midi "")
set(uses_midifile "midi;base")
set(uses_audio "midifile;platform;base")
set(uses_recording "audio;base")
set(uses_plugins "scanmessages;base")
set(uses_instruments "sfz;base")
set(uses_settings "base")
set(uses_engine "midi;midifile;audio;recording;plugins;instruments;settings;music;base;online;platform")
set(uses_uisettings "settings;paint;music;base") # the window's records, stored among the engine's
set(uses_look "engine;paint")           # the theme sits on the engine and below every interface folder
set(uses_fx "base")                     # the graphics device and its renderers know no theme
set(uses_glow "look;fx")                # glows follow the painting widget's look, drawn on the device
set(uses_scanner "scanmessages")
set(uses_lesson "online;base;midi")    # the connection plays into the engine's partner track
set(uses_canvas "look;fx;engine;music") # the window above drives it through callbacks
set(uses_widgets "canvas;look;glow;engine;music;base") # drawn on the canvas, fed by the window
set(uses_options "widgets;canvas;look;engine;music;base") # values pushed in, edits out through callbacks
set(uses_window "options;widgets;canvas;look;uisettings;engine;music;base;online;lesson") # the main window's children

# The main window's feature folders. Each sits on the layers below the window and on the sibling
# folders it lists; the editor's files at window/'s root compose them all. No feature reaches
# the editor itself.
set(below_window "options;widgets;canvas;look;uisettings;engine;music;base;online;lesson")
set(window_features play sources takes midifile plugins layout lessons prompts chrome frame options)
set(siblings_play "chrome;frame;sources")   # the music feed paces by the frame pump; the instrument menu and its label are the top bar's
set(siblings_sources "chrome;frame;takes")  # device upkeep on frame units; notices on the overlay; the source menus are the top bar's
set(siblings_takes "chrome;frame;prompts")  # takes show on the status bar and ask for permissions
set(siblings_midifile "chrome;takes")       # the file button, the status bar and the drop overlay
set(siblings_plugins "chrome;sources;takes") # the plug-in menus and scan button are the top bar's
set(siblings_layout "chrome;frame;prompts") # the inspector's edits set a widget's style
set(siblings_lessons "")
set(siblings_prompts "")
set(siblings_chrome "frame")                # the top bar, status bar and window: below the features
set(siblings_frame "")
set(siblings_options "")                    # the features' rows reach it as hooks the window gives
foreach(feature ${window_features})
  set(folder_w${feature} "window/${feature}")
  list(APPEND checked w${feature})
  set(uses_w${feature} ${below_window})
  foreach(sibling ${siblings_${feature}})
    list(APPEND uses_w${feature} w${sibling})
  endforeach()
  list(APPEND uses_window w${feature})
endforeach()

# forbidden_<key> lists folders a key may not include even where its uses reach them. The engine
# draws nothing: paint is the look's, and the look's settings live in uisettings.
foreach(key midi midifile audio recording plugins instruments settings engine)
  set(forbidden_${key} "paint")
endforeach()

set(allowed_music "juce_core")
set(allowed_base "juce_core;juce_events")
set(allowed_paint "juce_core;juce_graphics")
set(allowed_settings "juce_core;juce_audio_devices")

# Reach: everything a key sits on, directly or not. A key that reaches itself is a cycle.
set(failures "")
foreach(key ${checked})
  set(reach_${key} "")
  set(todo ${uses_${key}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach_${key})
      list(APPEND reach_${key} ${next})
      list(APPEND todo ${uses_${next}})
    endif()
  endwhile()
  if(key IN_LIST reach_${key})
    string(APPEND failures "${folder_${key}}: its declared uses lead back to itself\n")
  endif()
endforeach()

# The folder an include path or a file belongs to: the longest known folder it starts with.
function(owner_of path out)
  set(best "")
  set(best_length 0)
  foreach(key ${checked} ${above})
    string(LENGTH "${folder_${key}}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder_${key}}/" AND length GREATER best_length)
      set(best ${key})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(f ${files})
  owner_of("${f}" key)
  if(NOT key OR NOT key IN_LIST checked)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${f}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "<(juce_[a-z_]+)/" AND DEFINED allowed_${key})
      if(NOT CMAKE_MATCH_1 IN_LIST allowed_${key})
        string(APPEND failures "${f}: ${line}\n")
      endif()
    endif()
    if(line MATCHES "\"([^\"]+)\"")
      owner_of("${CMAKE_MATCH_1}" target)
      if(target AND NOT target STREQUAL key AND (NOT target IN_LIST reach_${key} OR target IN_LIST forbidden_${key}))
        string(APPEND failures "${f}: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()

# The window and the application reach the engine through the services the processor hands out.
# Of src/engine they include only these headers: the services and the interface that hands them
# out, and the headers of what the services hand out. A header joins this list on purpose. Only
# the application sees the processor itself: the shell creates it and hands the window its services.
set(engine_headers_above
  # The services and their root.
  engine/services/EngineServices.h
  engine/services/MidiFileService.h
  engine/services/PlayService.h
  engine/services/PluginsService.h
  engine/services/PrefsService.h
  engine/services/SourcesService.h
  engine/services/TakesService.h
  engine/services/WrapperDescription.h     # the wrapper's name, shown in the bug report
  # Values the services' calls take or give.
  engine/audio/PermissionRequest.h         # the permission a source asks for
  engine/audio/DefaultInput.h              # the input a source opens by default, as the Input list names it
  engine/instruments/InstrumentCatalogue.h # the built-in instruments' list entries
  engine/plugins/PluginScanMode.h          # how thorough a plug-in scan is
  engine/recording/MidiTakeResult.h        # what a finished MIDI take wrote
  engine/settings/Settings.h               # the session and prefs records the window edits
  engine/settings/StoredRecord.h           # a record the window reads and edits, counted as a change
  engine/settings/StoredRevision.h
  engine/midifile/MidiFileTransport.h      # the file player's published words and transport words
  engine/midifile/MidiFileRequests.h       # the transport requests the session does not keep
  engine/midi/SilentMidiInputControl.h     # opens and closes the silenced MIDI inputs
  # Shared with the shell and the widgets, not engine state.
  engine/AppPreferences.h                  # how a saved MIDI device list matches a device
  engine/audio/StandaloneBridge.h          # the shell's device manager and window calls
  engine/midi/MidiPorts.h                  # the device lookups behind the MIDI device hub
  engine/midi/MidiTrack.h                  # the lesson partner's track, which the music feed reads
  engine/midi/MidiTracks.h                 # the list of MIDI tracks
  engine/midi/TestMidiPipeInput.h          # the scripted MIDI input the end-to-end runs play through
  engine/midi/WidgetMidiHub.h)             # the one hub that serves every widget's hardware input
set(engine_headers_app ${engine_headers_above}
  engine/PluginProcessor.h                 # made by the plug-in entry
  engine/audio/DeviceManager.h             # the shell's device manager, with our own JACK driver
  engine/audio/DeviceInputRelay.h          # hands the processor its device callback's inputs
  engine/midi/MidiCatchUp.h                # keeps what is played while no block comes from being dropped
  engine/midi/MidiArrivalQueue.h           # the shell's MIDI inputs play into it; the processor takes it
  engine/InstrumentLoadHold.h)             # the instrument's start-up hold the shell sets and lifts
foreach(f ${files})
  if(f MATCHES "^window/")
    set(allowed_engine_headers ${engine_headers_above})
  elseif(f MATCHES "^app/")
    set(allowed_engine_headers ${engine_headers_app})
  else()
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"engine/")
  foreach(line ${includes})
    if(line MATCHES "\"(engine/[^\"]+)\"" AND NOT CMAKE_MATCH_1 IN_LIST allowed_engine_headers)
      string(APPEND failures "${f}: ${line} (the window reaches the engine through its services)\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that break the layering:\n${failures}")
endif()
message(STATUS "layering: ok")
