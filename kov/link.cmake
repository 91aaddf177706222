# The generic linker: entering input symbols into a link table and the generic final link.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/generic-link-add.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generic-link-final.cpp
)
