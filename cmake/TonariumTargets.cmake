# Unity builds: most of a file's compile time is parsing JUCE's headers again, so the files of a
# library or test suite are compiled in batches that parse them once. A batch stays small so that
# touching one file rebuilds only a few. TONARIUM_UNITY_BUILD=OFF compiles file by file (with
# TONARIUM_PRECOMPILED_HEADERS=OFF, that checks that every file includes what it uses).
option(TONARIUM_UNITY_BUILD "Compile each library and test suite in batches of files" ON)
set(TONARIUM_UNITY_BATCH 8 CACHE STRING "Files per unity batch")

# tonarium_finish_target(<target> [NO_PRECOMPILED_HEADERS])
# Batches the target's files and gives them the shared precompiled header (unless the target's
# definitions change what JUCE's headers declare). Both are done at the end of the calling folder's
# CMakeLists.txt, so that sources added later and files marked SKIP_UNITY_BUILD_INCLUSION there are
# seen.
function(tonarium_finish_target target)
  cmake_parse_arguments(ARG "NO_PRECOMPILED_HEADERS" "" "" ${ARGN})
  # A deferred call reads its arguments when it runs: they are spelled out now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _tonarium_finish_target [[${target}]] [[${ARG_NO_PRECOMPILED_HEADERS}]])")
endfunction()

function(_tonarium_finish_target target no_precompiled_headers)
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  foreach(source ${sources})
    get_filename_component(path "${source}" ABSOLUTE)
    if(NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(generated "${source}" GENERATED)
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_sources)
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
    if(generated OR NOT in_sources EQUAL 0 OR in_build EQUAL 0)
      # Generated files (paths of the build, embedded data) are small and include little.
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      continue()
    endif()
    tonarium_compiles_alone("${path}" alone)
    if(alone)
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      continue()
    endif()
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(NOT skip)
      list(APPEND batched "${source}")
    endif()
  endforeach()
  if(TONARIUM_UNITY_BUILD)
    _tonarium_write_unity_batches(${target} ${batched})
  endif()
  if(NOT no_precompiled_headers)
    tonarium_precompiled_headers(${target})
  endif()
endfunction()

# The batches include their files by relative paths (CMake's own unity files use absolute ones), so
# a clone in another folder still hits the compile cache.
function(_tonarium_write_unity_batches target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/${target}_unity")
  set(batch "")
  set(batches "")
  set(count 0)
  foreach(source ${ARGN})
    get_filename_component(path "${source}" ABSOLUTE)
    file(RELATIVE_PATH relative "${unity_dir}" "${path}")
    string(APPEND batch "#include \"${relative}\"\n")
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL TONARIUM_UNITY_BATCH)
      list(LENGTH batches n)
      file(CONFIGURE OUTPUT "${unity_dir}/unity_${n}.cpp" CONTENT "${batch}" @ONLY)
      list(APPEND batches "${unity_dir}/unity_${n}.cpp")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(LENGTH batches n)
    file(CONFIGURE OUTPUT "${unity_dir}/unity_${n}.cpp" CONTENT "${batch}" @ONLY)
    list(APPEND batches "${unity_dir}/unity_${n}.cpp")
  endif()
  target_sources(${target} PRIVATE ${batches})
  # GCC warns about a file-local type used in a test fixture when the file is not the main file,
  # which every file of a batch is not.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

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
  tonarium_finish_target(${target})
endfunction()

# tonarium_add_test_suite(<folder> LIBS <targets>... [EXTRA <sources>...] [EXCLUDE <subfolders>...]
#                         [UI_SETTINGS])
# One GoogleTest executable per library, tests_<folder>, from every .cpp in tests/<folder>,
# registered with ctest under the label <folder> (slashes as underscores, like the library).
# EXCLUDE names sub-folders holding helper programs or suites of their own. UI_SETTINGS registers
# the UI settings' rows before the tests run, as the application does: for suites that read or
# write them.
function(tonarium_add_test_suite folder)
  cmake_parse_arguments(ARG "UI_SETTINGS" "" "LIBS;EXTRA;EXCLUDE" ${ARGN})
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
  if(ARG_UI_SETTINGS)
    set(setup tonarium_test_setup_uisettings)
  else()
    set(setup tonarium_test_setup_plain)
  endif()
  target_link_libraries(${target}
    PRIVATE ${ARG_LIBS} tonarium_test_support ${setup} GTest::gtest GTest::gmock
            juce::juce_recommended_warning_flags)
  tonarium_finish_target(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT ${TONARIUM_SUITE_TIMEOUT})
endfunction()

# Paths of build outputs the tests and benchmarks need (TestPaths), in one generated file so
# absolute paths never sit in compile definitions (they would defeat ccache across clones).
function(tonarium_generate_build_paths output)
  file(GENERATE OUTPUT "${output}" CONTENT
"#include \"support/TestPaths.h\"
namespace TestPaths
{
juce::File appFolder() { return juce::File (\"${TONARIUM_APP_DIR}\"); }
juce::File sourceFolder() { return juce::File (\"${PROJECT_SOURCE_DIR}\"); }
juce::File buildFolder() { return juce::File (\"${CMAKE_BINARY_DIR}\"); }
}
")
endfunction()
