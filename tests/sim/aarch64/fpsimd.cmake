# Tests of the floating-point and Advanced SIMD handlers: arithmetic rules and instruction tables.
zulsim_add_gtest(fp_arith_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/fp_arith_test.cpp LIBS zul_sim_aarch64)
zulsim_add_gtest(fpsimd_insn_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fp_scalar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simd_permute_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simd_integer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simd_float_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/simd_scalar_structures_test.cpp
  LIBS ${ZULSIM_AARCH64_TEST_LIBS})
