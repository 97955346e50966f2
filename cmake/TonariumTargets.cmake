# tonarium_add_library(<folder> [DEPS <targets>...])
# One static library per source folder, named tonarium_<folder> with slashes as underscores
# (engine/midi gives tonarium_engine_midi), built from every .cpp in src/<folder> (sub-folders
# included). DEPS lists the lower layers it may use.
# EXCLUDE names sub-folders that build a library of their own.
function(tonarium_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target tonarium_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT sources)   # a folder whose code has not arrived yet
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE juce_mods ${ARG_DEPS})
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target}
    PUBLIC juce_mods ${ARG_DEPS}
    PRIVATE juce::juce_recommended_warning_flags)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
endfunction()

# tonarium_add_test_suite(<folder> LIBS <targets>... [EXTRA <sources>...] [EXCLUDE <subfolders>...])
# One GoogleTest executable per library, tests_<folder>, from every .cpp in tests/<folder>,
# registered with ctest under the label <folder> (slashes as underscores, like the library).
# EXCLUDE names sub-folders holding helper programs or suites of their own.
function(tonarium_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA;EXCLUDE" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target tests_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${ARG_EXTRA})
  target_link_libraries(${target}
    PRIVATE ${ARG_LIBS} tonarium_test_support GTest::gtest GTest::gmock
            juce::juce_recommended_warning_flags)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
