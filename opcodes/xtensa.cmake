# The Xtensa disassembler, added to the disassembler library.
target_sources(zul_opcodes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xtensa-dis.cpp)
