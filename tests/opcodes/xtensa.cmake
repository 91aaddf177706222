# Tests of the Xtensa disassembler: texts worked out from the instruction layouts, sections with property tables
# written by the library's own writer, reads cut short and a random-bytes sweep.
zulsim_add_gtest(opcodes_xtensa_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/xtensa-dis-test.cpp LIBS zul_opcodes)
target_compile_definitions(opcodes_xtensa_tests PRIVATE
                           ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/xtensa-fixtures")

# A brief run of the Xtensa fuzz target, in the build directory of the other printers' fuzz target (never at once).
find_program(OPCODES_XTENSA_FUZZ_CLANG clang++)
find_package(Python3 COMPONENTS Interpreter)
if(OPCODES_XTENSA_FUZZ_CLANG AND Python3_Interpreter_FOUND)
  add_test(NAME opcodes_xtensa_fuzz_brief
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/targets-fuzz-build 20 opcodes_xtensa_fuzz xtensa-seeds.txt)
  set_tests_properties(opcodes_xtensa_fuzz_brief PROPERTIES TIMEOUT 900 RESOURCE_LOCK opcodes_fuzz_build)
  if(TEST opcodes_targets_fuzz_brief)
    set_tests_properties(opcodes_targets_fuzz_brief PROPERTIES RESOURCE_LOCK opcodes_fuzz_build)
  endif()
endif()
