# Tests of the AArch64 link back end: field encodings, and links through the test driver against ld.lld, run
# under zulsim and QEMU.
zulsim_add_gtest(kov_aarch64_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aarch64_reloc_field_test.cpp ${CMAKE_CURRENT_LIST_DIR}/aarch64_link_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/aarch64_link_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/aarch64_link_final_test.cpp
  LIBS zul_link_driver zul_kov)
if(TARGET zulsim)
  target_compile_definitions(kov_aarch64_link_tests PRIVATE ZULSIM_PATH="$<TARGET_FILE:zulsim>")
  add_dependencies(kov_aarch64_link_tests zulsim)
endif()
