# Tests of the AArch64 link back end: field encodings, and links through the test driver against ld.lld.
zulsim_add_gtest(kov_aarch64_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aarch64_reloc_field_test.cpp
  LIBS zul_link_driver zul_kov)
