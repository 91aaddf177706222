# The DWARF 2-5 and DWARF 1 debugging-information readers and the separate debug-file search, added to the object-file library.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-units.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-funcs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug-link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf-standalone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwarf1.cpp
)
