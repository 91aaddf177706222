# Floating-point and Advanced SIMD handlers of the AArch64 model, built into its library.
target_sources(zul_sim_aarch64 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-fp-arith.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-fp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd-scalar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd-structures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd-permute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd-integer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aarch64-simd-float.cpp)
