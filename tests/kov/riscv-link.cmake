# Tests of the RISC-V link back end: ISA strings and the attribute and flag merge, relocation fields, dynamic links
# and relaxation, through the test driver against ld.lld, run under QEMU.
zulsim_add_gtest(kov_riscv_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riscv_isa_test.cpp ${CMAKE_CURRENT_LIST_DIR}/riscv_merge_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/riscv_link_test.cpp
  LIBS zul_link_driver zul_kov)
