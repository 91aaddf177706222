# ELF object files (read side) and the AArch64 ELF targets, added to the object-file library.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elf-records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-sections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-relocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-versions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-notes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-aarch64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf64-aarch64-relocs.cpp
)
