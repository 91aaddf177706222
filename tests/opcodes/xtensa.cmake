# Tests of the Xtensa disassembler: texts worked out from the instruction layouts, sections with property tables
# written by the library's own writer, reads cut short and a random-bytes sweep.
zulsim_add_gtest(opcodes_xtensa_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa-dis-test.cpp LIBS zul_opcodes)
target_compile_definitions(opcodes_xtensa_tests PRIVATE
                           ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/xtensa-fixtures")
