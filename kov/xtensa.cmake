# The Xtensa instruction-set library, the configured core's description and the Xtensa property tables, added to
# the object-file library.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xtensa-isa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xtensa-modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf32-xtensa-props.cpp
)
