# Precompiled headers: after the unity batches, a batch still spends seconds parsing JUCE's headers
# and GoogleTest's. With Clang they are parsed, and their templates instantiated, once into a
# precompiled header that every batch of the libraries, test suites and tools loads in a fraction
# of a second. Clang refuses a precompiled header made with other -fpic/-fpie settings, so there
# are two: one for the libraries (position-independent) and one for executables.
# GCC gains nothing from them here: each file still instantiates the headers' templates itself
# and pages in the whole precompiled header, which costs as much as parsing, so they are off by
# default with GCC. TONARIUM_PRECOMPILED_HEADERS=OFF together with TONARIUM_UNITY_BUILD=OFF
# checks that every file includes what it uses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_tonarium_pch_default ON)
else()
  set(_tonarium_pch_default OFF)
endif()
option(TONARIUM_PRECOMPILED_HEADERS "Parse JUCE's and GoogleTest's headers once for all targets" ${_tonarium_pch_default})

set(_tonarium_pch_juce_headers
  <juce_audio_utils/juce_audio_utils.h>   # brings the audio, GUI and processor modules
  <juce_cryptography/juce_cryptography.h>)   # not juce_dsp: its SIMD overloads of jmin break plain calls

# A target that only holds a precompiled header for others to reuse.
function(_tonarium_pch_holder name)
  cmake_parse_arguments(ARG "POSITION_INDEPENDENT" "" "LIBS;HEADERS" ${ARGN})
  set(source "${CMAKE_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Holds the precompiled header ${name}'s users load.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE juce_mods ${ARG_LIBS} juce::juce_recommended_warning_flags)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${ARG_POSITION_INDEPENDENT})
  target_precompile_headers(${name} PRIVATE ${_tonarium_pch_juce_headers} ${ARG_HEADERS})
  # Without a time stamp in it, the compile cache can keep the precompiled header too.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
endfunction()

if(TONARIUM_PRECOMPILED_HEADERS)
  _tonarium_pch_holder(tonarium_pch_library POSITION_INDEPENDENT)
  if(TONARIUM_BUILD_TESTS)
    find_package(GTest REQUIRED)
    _tonarium_pch_holder(tonarium_pch_executable LIBS GTest::gtest GTest::gmock
                         HEADERS <gtest/gtest.h> <gmock/gmock.h>)
  else()
    _tonarium_pch_holder(tonarium_pch_executable)
  endif()
endif()

# tonarium_precompiled_headers(<target>)
# Lets the target's files load the shared precompiled header that matches its kind of code.
function(tonarium_precompiled_headers target)
  if(NOT TONARIUM_PRECOMPILED_HEADERS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY" OR pic)
    target_precompile_headers(${target} REUSE_FROM tonarium_pch_library)
  else()
    target_precompile_headers(${target} REUSE_FROM tonarium_pch_executable)
  endif()
endfunction()

# Whether a source file must be compiled by itself, outside batches and without a precompiled
# header: a file that asks JUCE for Xlib's declarations must do so before JUCE's first inclusion,
# and Xlib's macros (None, Bool, Status) would leak into the files after it.
function(tonarium_compiles_alone path result)
  file(STRINGS "${path}" asks_for_xlib REGEX "define[ \t]+JUCE_GUI_BASICS_INCLUDE_XHEADERS" LIMIT_COUNT 1)
  if(asks_for_xlib)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
