# Tests of the Xtensa instruction-set library, the configured core and the Xtensa property tables (on objects made by
# the library's own writer).
zulsim_add_gtest(kov_xtensa_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa_isa_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xtensa_props_test.cpp
  LIBS zul_kov)
target_compile_definitions(kov_xtensa_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/xtensa-fixtures")

# Tests of the Xtensa link: the relocation fields and rewrites as tables, and links through the test driver of
# objects assembled by the library itself, listed with the Xtensa disassembler.
zulsim_add_gtest(kov_xtensa_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa_reloc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xtensa_relax_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/xtensa_link_test.cpp
  LIBS zul_link_driver zul_kov zul_opcodes)
target_compile_definitions(kov_xtensa_link_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/xtensa-fixtures"
                           XTENSA_FINDINGS_DIR="${CMAKE_CURRENT_LIST_DIR}/xtensa-fuzz-findings")
