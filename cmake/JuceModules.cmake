# The JUCE modules compile once, into one static library every other target links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)   # JUCE's version file wants the exact version
find_package(PkgConfig REQUIRED)

# Debug builds carry line tables only: backtraces in gdb and sanitizer reports keep their file:line,
# and compiling takes about a quarter less time (variables in gdb need TONARIUM_DEBUG_INFO=full).
set(TONARIUM_DEBUG_INFO lines CACHE STRING "Debug information of Debug builds: lines or full")
set_property(CACHE TONARIUM_DEBUG_INFO PROPERTY STRINGS lines full)
if(TONARIUM_DEBUG_INFO STREQUAL "lines")
  # After JUCE's own -g in the same flags, so it wins.
  target_compile_options(juce_recommended_config_flags INTERFACE $<$<CONFIG:Debug>:-g1>)
endif()

# Debian's JUCE ships without its bundled codecs: the system ones are linked instead.
pkg_check_modules(TONARIUM_CODECS REQUIRED IMPORTED_TARGET
                  zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)

add_library(juce_mods STATIC)
target_link_libraries(juce_mods
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra
    juce::juce_cryptography
    juce::pkgconfig_JUCE_CURL_LINUX_DEPS
  PUBLIC
    PkgConfig::TONARIUM_CODECS
    juce::juce_recommended_config_flags)

target_compile_definitions(juce_mods
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Tonarium"   # the name a patchbay shows for our ports
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE
    $<TARGET_PROPERTY:juce_mods,COMPILE_DEFINITIONS>)   # carries JUCE_MODULE_AVAILABLE_* too

target_include_directories(juce_mods INTERFACE $<TARGET_PROPERTY:juce_mods,INCLUDE_DIRECTORIES>)

set_target_properties(juce_mods PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
