# Tests of the generic linker: symbol resolution, archive members pulled by references, and the final link.
zulsim_add_gtest(kov_link_add_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_add_test.cpp LIBS zul_kov)
zulsim_add_gtest(kov_link_final_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_final_test.cpp LIBS zul_kov)
