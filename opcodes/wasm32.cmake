# The WebAssembly disassembler, added to the disassembler library.
target_sources(zul_opcodes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wasm32-dis.cpp)
