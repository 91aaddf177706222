# Tests of the x86 link back ends (x86-64 and i386): links through the test driver against ld.lld, run on this
# host, and the parts of the back ends on small fixtures.
zulsim_add_gtest(kov_x86_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x86_link_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/x86_link_parts_test.cpp
  LIBS zul_link_driver zul_kov)
target_compile_definitions(kov_x86_link_tests PRIVATE X86_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/x86-fixtures")
