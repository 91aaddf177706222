# The ELF linker: link table, symbols of objects, shared libraries and archives, resolution, dynamic sections,
# versions, the dynamic symbol table and hash sections, relocation reading; indirect functions and VxWorks.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elflink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-add.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-resolve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-asneeded.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-dynamic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-versions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-dynsym.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-relocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-ifunc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-vxworks.cpp
)
# The final link: output symbols and relocations, complex relocations, section collection, groups and merging.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elflink-final.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-outrelocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-complex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-gc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-groups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elflink-merge.cpp
)
