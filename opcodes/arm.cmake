# The ARM disassembler (ARM, Thumb, VFP, NEON, MVE and coprocessor code), added to the disassembler library.
target_sources(zul_opcodes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-coproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-neon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-mve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-coproc-tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-neon-tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm-dis-mve-tables.cpp
)
