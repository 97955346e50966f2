# tonarium_fetch_npm_package(<name>@<version> SHA256 <sum> OUT <var>)
# Fetches the published tarball of an exact npm package version (<name>@<version>) with
# `npm pack` into a cache outside the build folder, checks it against the SHA-256 sum kept in the
# repository, and unpacks it into the build folder. Sets <var> to the unpacked "package" folder.
# A cached tarball that does not match is fetched again; a fetched one that does not match stops
# the configure step, so nothing unverified is ever embedded.
#
# The cache is TONARIUM_NPM_CACHE, else $XDG_CACHE_HOME/tonarium/npm, else ~/.cache/tonarium/npm.
function(tonarium_fetch_npm_package package_ref)
  cmake_parse_arguments(ARG "" "SHA256;OUT" "" ${ARGN})
  if(NOT ARG_SHA256 OR NOT ARG_OUT)
    message(FATAL_ERROR "tonarium_fetch_npm_package(${package_ref}): SHA256 and OUT are required")
  endif()

  if(TONARIUM_NPM_CACHE)
    set(cache "${TONARIUM_NPM_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache "$ENV{XDG_CACHE_HOME}/tonarium/npm")
  else()
    set(cache "$ENV{HOME}/.cache/tonarium/npm")
  endif()

  # npm names the tarball after the package: "@scope/name@1.2.3" -> "scope-name-1.2.3.tgz".
  if(NOT package_ref MATCHES "^(@?[^@]+)@([0-9][^@]*)$")
    message(FATAL_ERROR "tonarium_fetch_npm_package: '${package_ref}' is not <name>@<exact version>")
  endif()
  set(version "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^@" "" tarball "${CMAKE_MATCH_1}")
  string(REPLACE "/" "-" tarball "${tarball}")
  set(tarball "${tarball}-${version}.tgz")
  set(cached "${cache}/${tarball}")

  set(have_valid FALSE)
  if(EXISTS "${cached}")
    file(SHA256 "${cached}" sum)
    if(sum STREQUAL ARG_SHA256)
      set(have_valid TRUE)
    else()
      message(STATUS "npm: cached ${tarball} does not match its checksum; fetching it again")
      file(REMOVE "${cached}")
    endif()
  endif()

  if(NOT have_valid)
    find_program(TONARIUM_NPM npm)
    if(NOT TONARIUM_NPM)
      message(FATAL_ERROR "npm is needed to fetch ${package_ref} (run tools/setup.sh, which installs it)")
    endif()
    string(RANDOM LENGTH 12 nonce)
    set(scratch "${cache}/.fetch-${nonce}")   # private per configure run: caches are shared
    file(MAKE_DIRECTORY "${scratch}")
    message(STATUS "npm: fetching ${package_ref}")
    execute_process(
      COMMAND "${TONARIUM_NPM}" pack "${package_ref}" --pack-destination "${scratch}" --silent
      WORKING_DIRECTORY "${scratch}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${scratch}/${tarball}")
      file(REMOVE_RECURSE "${scratch}")
      message(FATAL_ERROR "npm pack ${package_ref} failed (${rc}):\n${err}")
    endif()
    file(SHA256 "${scratch}/${tarball}" sum)
    if(NOT sum STREQUAL ARG_SHA256)
      file(REMOVE_RECURSE "${scratch}")
      message(FATAL_ERROR "Checksum mismatch for ${package_ref}:\n  expected ${ARG_SHA256}\n  got      ${sum}\n"
                          "The package differs from the one this build was written for; nothing was embedded.")
    endif()
    file(RENAME "${scratch}/${tarball}" "${cached}")   # atomic: other runs see all of it or none
    file(REMOVE_RECURSE "${scratch}")
  endif()

  string(REGEX REPLACE "\\.tgz$" "" unpacked "${tarball}")
  set(dest "${CMAKE_BINARY_DIR}/npm/${unpacked}")
  if(NOT EXISTS "${dest}/.unpacked-${ARG_SHA256}")
    file(REMOVE_RECURSE "${dest}")
    file(ARCHIVE_EXTRACT INPUT "${cached}" DESTINATION "${dest}")
    file(TOUCH "${dest}/.unpacked-${ARG_SHA256}")
  endif()
  set(${ARG_OUT} "${dest}/package" PARENT_SCOPE)
endfunction()
