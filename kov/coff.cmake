# COFF and PE for x86-64 and i386: objects, big objects, images, import members, PE headers, resources and dumps;
# the writers and the generic relocate-section routine of the COFF linker.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coffcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coffgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cofflink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coff-x86_64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coff-i386.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peicode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peXXigen.cpp
)
