# Tests of the RISC-V, AVR and WebAssembly disassemblers: golden cases and the untrusted-input sweep, then the
# comparisons with LLVM 14 (llvm-mc round trips, llvm-mc's disassembler and llvm-objdump on clang-built objects).
zulsim_add_gtest(opcodes_targets_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/riscv-golden-test.cpp ${CMAKE_CURRENT_LIST_DIR}/avr-golden-test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wasm32-golden-test.cpp ${CMAKE_CURRENT_LIST_DIR}/targets-fuzz-test.cpp
  LIBS zul_opcodes)

# Prints code of the three architectures from a raw file or from hexadecimal lines, for the comparisons and by hand.
add_executable(opcodes_dis_dump ${CMAKE_CURRENT_LIST_DIR}/dis-dump.cpp)
target_link_libraries(opcodes_dis_dump PRIVATE zul_opcodes)
# Samples every RISC-V opcode-table row for the llvm-mc round trip.
add_executable(opcodes_riscv_rows_sample ${CMAKE_CURRENT_LIST_DIR}/riscv-rows-sample.cpp)
target_link_libraries(opcodes_riscv_rows_sample PRIVATE zul_opcodes)

find_package(Python3 COMPONENTS Interpreter)
find_program(ZULSIM_LLVM_MC NAMES llvm-mc-14 llvm-mc)
find_program(ZULSIM_OPCODES_CLANG NAMES clang-14 clang)
find_program(ZULSIM_LLVM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump)
find_program(ZULSIM_LLVM_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy)
find_program(ZULSIM_LD_LLD NAMES ld.lld-14 ld.lld)
if(Python3_Interpreter_FOUND AND ZULSIM_LLVM_MC AND ZULSIM_OPCODES_CLANG AND ZULSIM_LLVM_OBJDUMP
   AND ZULSIM_LLVM_OBJCOPY AND ZULSIM_LD_LLD)
  set(TARGETS_COMPARE_DIR ${CMAKE_CURRENT_BINARY_DIR}/targets-compare)
  set(TARGETS_RUNTIME ${CMAKE_SOURCE_DIR}/tests/programs/runtime)
  set(TARGETS_PROGRAMS
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/integer.c
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/floating.c
    ${TARGETS_RUNTIME}/format.c
    ${TARGETS_RUNTIME}/libc.c
    ${CMAKE_SOURCE_DIR}/tests/programs/fp/autovec.c
    ${CMAKE_SOURCE_DIR}/tests/programs/cpu/atomics.c)

  add_test(NAME opcodes_riscv_llvm_mc_roundtrip
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/riscv-roundtrip.py
                   $<TARGET_FILE:opcodes_riscv_rows_sample> $<TARGET_FILE:opcodes_dis_dump> ${ZULSIM_LLVM_MC} 100)
  add_test(NAME opcodes_riscv_objdump_compare
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/riscv-objdump-compare.py
                   $<TARGET_FILE:opcodes_dis_dump> ${ZULSIM_OPCODES_CLANG} ${ZULSIM_LLVM_OBJDUMP} ${ZULSIM_LLVM_OBJCOPY}
                   ${ZULSIM_LLVM_MC} ${TARGETS_COMPARE_DIR}/riscv ${TARGETS_RUNTIME}
                   ${CMAKE_CURRENT_LIST_DIR}/riscv-programs/system.c ${TARGETS_PROGRAMS}
                   ${CMAKE_SOURCE_DIR}/tests/programs/workloads/workloads.c)
  add_test(NAME opcodes_avr_llvm_mc_roundtrip
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/avr-roundtrip.py $<TARGET_FILE:opcodes_dis_dump>
                   ${ZULSIM_LLVM_MC} ${ZULSIM_LD_LLD} ${ZULSIM_LLVM_OBJCOPY} ${TARGETS_COMPARE_DIR}/avr-words)
  add_test(NAME opcodes_avr_objdump_compare
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/avr-objdump-compare.py
                   $<TARGET_FILE:opcodes_dis_dump> ${ZULSIM_OPCODES_CLANG} ${ZULSIM_LLVM_OBJDUMP} ${ZULSIM_LLVM_OBJCOPY}
                   ${TARGETS_COMPARE_DIR}/avr ${TARGETS_RUNTIME} ${TARGETS_PROGRAMS})
  add_test(NAME opcodes_wasm_llvm_compare
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wasm-compare.py $<TARGET_FILE:opcodes_dis_dump>
                   ${ZULSIM_OPCODES_CLANG} ${ZULSIM_LLVM_MC} ${ZULSIM_LLVM_OBJDUMP} ${TARGETS_COMPARE_DIR}/wasm
                   ${TARGETS_RUNTIME} ${TARGETS_PROGRAMS} ${CMAKE_SOURCE_DIR}/tests/programs/workloads/workloads.c)
  set_tests_properties(opcodes_riscv_llvm_mc_roundtrip opcodes_riscv_objdump_compare opcodes_avr_llvm_mc_roundtrip
                       opcodes_avr_objdump_compare opcodes_wasm_llvm_compare PROPERTIES TIMEOUT 300)
endif()

# A brief run of the printers' libFuzzer target, built with clang as a project of its own.
find_program(OPCODES_FUZZ_CLANG clang++)
if(OPCODES_FUZZ_CLANG AND Python3_Interpreter_FOUND)
  add_test(NAME opcodes_targets_fuzz_brief
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/targets-fuzz-build 20)
  set_tests_properties(opcodes_targets_fuzz_brief PROPERTIES TIMEOUT 900)
endif()
