# Tests of the RISC-V, AVR and WebAssembly disassemblers.
add_executable(opcodes_dis_dump ${CMAKE_CURRENT_LIST_DIR}/dis-dump.cpp)
target_link_libraries(opcodes_dis_dump PRIVATE zul_opcodes)

add_executable(opcodes_riscv_rows_sample ${CMAKE_CURRENT_LIST_DIR}/riscv-rows-sample.cpp)
target_link_libraries(opcodes_riscv_rows_sample PRIVATE zul_opcodes)
