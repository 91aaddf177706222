# The ELF linker's exception-frame editing: .eh_frame parsing, editing and writing, .eh_frame_hdr and the compact
# unwind tables; the FDE marking of section collection in a file of its own.
target_sources(zul_kov PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/elf-eh-frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/elf-eh-frame-gc.cpp
)
