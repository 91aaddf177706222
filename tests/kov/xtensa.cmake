# Tests of the Xtensa instruction-set library, the configured core and the Xtensa property tables (on objects made by
# the library's own writer).
zulsim_add_gtest(kov_xtensa_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa_isa_test.cpp ${CMAKE_CURRENT_LIST_DIR}/xtensa_props_test.cpp
  LIBS zul_kov)
target_compile_definitions(kov_xtensa_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/xtensa-fixtures")
