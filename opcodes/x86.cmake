# The i386/x86-64 disassembler, added to the disassembler library.
target_sources(zul_opcodes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x86-dis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-operands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-mnemonic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-fixups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-tbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-tbl-legacy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-tbl-vex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-tbl-evex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x86-tbl-xop.cpp
)
