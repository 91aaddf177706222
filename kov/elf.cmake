# ELF object files (reading and writing) and the AArch64 ELF targets, added to the object-file library.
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
  ${CMAKE_CURRENT_LIST_DIR}/elf64-aarch64-notes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elfxx-aarch64.cpp
  # The write side: class operations, string tables, segment maps, headers, layout, symbols, writing, copying.
  ${CMAKE_CURRENT_LIST_DIR}/elfcode-write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-strtab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-segments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-output-headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-symtab-write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-core-notes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-core-write.cpp
)

# The AArch64 link back end is one source built twice: once for LP64 (ELF64) and once for ILP32 (ELF32).
foreach(aarch64_size 64 32)
  add_library(zul_kov_aarch64_link${aarch64_size} OBJECT ${CMAKE_CURRENT_LIST_DIR}/elfnn-aarch64.cpp)
  target_compile_definitions(zul_kov_aarch64_link${aarch64_size} PRIVATE AARCH64_ARCH_SIZE=${aarch64_size})
  target_link_libraries(zul_kov_aarch64_link${aarch64_size} PRIVATE zul_support)
  target_sources(zul_kov PRIVATE $<TARGET_OBJECTS:zul_kov_aarch64_link${aarch64_size}>)
endforeach()
