# Link with lld when the compiler can: the test executables each link the large static libraries
# with their debug information, which GNU ld does several times slower.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TONARIUM_LINKER_LLD)
if(TONARIUM_LINKER_LLD)
  # lld's own build id is 8 bytes; crash reports name our image by the 20-byte one GNU ld writes.
  add_link_options(-fuse-ld=lld LINKER:--build-id=sha1)
endif()
