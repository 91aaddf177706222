# Tests of the Xtensa instruction-set library, the configured core and the Xtensa property tables.
zulsim_add_gtest(kov_xtensa_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa_isa_test.cpp
  LIBS zul_kov)
