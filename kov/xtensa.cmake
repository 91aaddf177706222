# The Xtensa instruction-set library, the configured core's description, the Xtensa property tables and the Xtensa
# link (dynamic sections, relocation and relaxation), added to the object-file library.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xtensa-isa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xtensa-modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-props.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-dynamic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-relocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-rewrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-relax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-ebb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-literals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-apply.cpp
)
