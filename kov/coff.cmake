# COFF and PE for x86-64 and i386 (read side): objects, big objects, images, import members, PE headers.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coffcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coffgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coff-x86_64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coff-i386.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peicode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peXXigen.cpp
)
