# The software floating point against the host's IEEE arithmetic, in a binary of its own: it is compiled so that
# the host's operations honour the rounding mode set at run time and are not folded at compile time.
set(ZULSIM_FPU_RANDOM_OPERANDS 1000000 CACHE STRING
    "Random operands per operation and rounding mode in the software floating-point sweeps")
zulsim_add_gtest(sim_fpu_tests
  SOURCES fpu_test.cpp fpu_host_test.cpp
  LIBS zul_sim_common zul_support
)
target_compile_definitions(sim_fpu_tests PRIVATE ZULSIM_FPU_RANDOM_OPERANDS=${ZULSIM_FPU_RANDOM_OPERANDS})
target_compile_options(sim_fpu_tests PRIVATE -frounding-math $<$<CXX_COMPILER_ID:GNU>:-fsignaling-nans>)
