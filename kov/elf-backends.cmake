# The ELF back ends other than AArch64 (read side): 32-bit Arm, x86-64 and i386, AVR, RISC-V, Xtensa and
# WebAssembly, and the WebAssembly module format, added to the object-file library; the 32-bit Arm one also links
# (attributes, link table and scan, relocation, stubs, glue and erratum veneers, section writing).
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-relocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-dynamic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-plt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-relocate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-stubs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-errata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-cmse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-glue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-arm-exidx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-nacl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfxx-x86.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfxx-x86-properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfxx-x86-dynamic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-x86-64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-x86-64-scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-x86-64-relocate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-x86-64-plt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-i386.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-i386-scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-i386-relocate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-avr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfxx-riscv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfnn-riscv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-wasm32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wasm-module.cpp
)
