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

# The plug-in target, with a test plug-in built here (and a variant of it that refuses to load).
add_library(kov_test_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/test-plugin.cpp)
add_library(kov_test_plugin_refusing MODULE ${CMAKE_CURRENT_LIST_DIR}/test-plugin.cpp)
target_compile_definitions(kov_test_plugin_refusing PRIVATE KOV_TEST_PLUGIN_REFUSES)
set_target_properties(kov_test_plugin kov_test_plugin_refusing PROPERTIES PREFIX "")
zulsim_add_gtest(kov_plugin_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_test.cpp LIBS zul_kov)
target_compile_definitions(kov_plugin_tests PRIVATE KOV_TEST_PLUGIN="$<TARGET_FILE:kov_test_plugin>"
                           KOV_TEST_PLUGIN_REFUSING="$<TARGET_FILE:kov_test_plugin_refusing>")
add_dependencies(kov_plugin_tests kov_test_plugin kov_test_plugin_refusing)
