# Tests of the ELF linker, through the test link driver and its test-only ELF back end, against the LLVM tools.
zulsim_add_gtest(kov_elflink_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elflink_resolve_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elflink_shared_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/elflink_relocs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elflink_dynamic_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/elflink_hostile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elflink_library_order_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/elflink_foreign_input_test.cpp
  LIBS zul_link_driver zul_kov)
# The final link against ld.lld (structure read by pyelftools), collection, groups, relocatable output, complex
# relocations and output relocation sorting.
zulsim_add_gtest(kov_elflink_final_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elflink_final_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elflink_parts_test.cpp
  LIBS zul_link_driver zul_kov)
