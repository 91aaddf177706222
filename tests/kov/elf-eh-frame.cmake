# Tests of the linker's exception-frame editing, through the test link driver, against llvm-dwarfdump, llvm-readelf
# and ld.lld.
zulsim_add_gtest(kov_eh_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_eh_frame_test.cpp
  LIBS zul_link_driver zul_kov)
