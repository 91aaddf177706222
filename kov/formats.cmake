# The raw binary, Intel hex, S-record, Tektronix hex and Verilog formats, archive writing, mergeable sections,
# stabs linking and the plug-in target, added to the object-file library.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/simple-formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ihex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/srec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tekhex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verilog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive-write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp
)

# Linker plug-ins are searched for only in these directories (a list; empty by default, so none ever is). A
# directory is taken relative to where the program really runs when it was moved from the installed binary
# directory.
set(ZULSIM_KOV_PLUGIN_DIRS "" CACHE STRING "Directories searched for linker plug-ins (a list; empty: none)")
string(JOIN ":" KOV_PLUGIN_DIRECTORY_TEXT ${ZULSIM_KOV_PLUGIN_DIRS})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "KOV_PLUGIN_DIRECTORIES=\"${KOV_PLUGIN_DIRECTORY_TEXT}\""
  "KOV_PLUGIN_BINARY_DIRECTORY=\"$<$<BOOL:${ZULSIM_KOV_PLUGIN_DIRS}>:${CMAKE_INSTALL_PREFIX}/bin>\"")
target_link_libraries(zul_kov PUBLIC ${CMAKE_DL_LIBS})
