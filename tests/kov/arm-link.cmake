# Tests of the ARM link back end: the relocation engine's fields, the attribute merge, hostile objects, and links
# through the test driver against ld.lld, run under qemu-system-arm.
zulsim_add_gtest(kov_arm_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/arm_reloc_engine_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_attributes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_dynamic_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_link_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_link_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_stubs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_write_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_glue_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_exidx_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_nacl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_errata_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm_cmse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm_fuzz_replay_test.cpp
  LIBS zul_link_driver zul_kov)
