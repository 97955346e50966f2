# Use ccache when it is installed, with the settings that let a fresh clone in another folder hit
# the cache (relative paths, no hashing of the build folder, JUCE's __DATE__/__TIME__ tolerated), and
# files that load a precompiled header can be cached.
find_program(TONARIUM_CCACHE ccache)
if(TONARIUM_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_ccache_env
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
      CCACHE_MAXSIZE=5G)
  if(NOT DEFINED ENV{CCACHE_DIR})
    list(APPEND _ccache_env "CCACHE_DIR=$ENV{HOME}/.cache/ccache")
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ccache_env} ${TONARIUM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${_ccache_env} ${TONARIUM_CCACHE})
endif()
