# Link with lld when the compiler can: the test executables each link the large static libraries
# with their debug information, which GNU ld does several times slower.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TONARIUM_LINKER_LLD)
if(TONARIUM_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()
