# Tests of the simple formats, archive writing, mergeable sections, stabs linking and the plug-in target.
zulsim_add_gtest(kov_format_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/binary_ihex_test.cpp ${CMAKE_CURRENT_LIST_DIR}/text_formats_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/archive_write_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/merge_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/stabs_link_test.cpp
  LIBS zul_kov)

# The test-only copier as a program, for trying conversions by hand (not installed).
add_executable(kov_copy ${CMAKE_CURRENT_LIST_DIR}/kov-copy.cpp)
target_link_libraries(kov_copy PRIVATE zul_kov)
