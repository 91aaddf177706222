# The RISC-V disassembler, added to the disassembler library.
target_sources(zul_opcodes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/riscv-dis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/riscv-opc.cpp
)
