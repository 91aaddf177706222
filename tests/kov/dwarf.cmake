# Tests of the DWARF reader: clang-built programs compared with llvm-addr2line, and hostile debug sections.
zulsim_add_gtest(kov_dwarf_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/dwarf_test.cpp LIBS zul_kov)
