# Tests of the demanglers: unit tests, comparisons with LLVM's demangler over the names of real compiler
# output, kov's demangling entry on a real object, and brief runs of the demanglers' fuzz targets.
zulsim_add_gtest(support_demangle_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itanium_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rust_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ada_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demangle_dispatch_test.cpp
  LIBS zul_support)
