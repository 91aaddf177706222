# Tests of COFF and PE: the read side, the writers, the dumps and resources, unit and hostile-input tests, and
# comparisons against the LLVM tools and pefile.
zulsim_add_gtest(kov_coff_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/coff_test.cpp LIBS zul_kov)
target_compile_definitions(kov_coff_tests PRIVATE COFF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/coff-fixtures")
zulsim_add_gtest(kov_coff_write_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/coff_write_test.cpp LIBS zul_kov)
zulsim_add_gtest(kov_coff_dump_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/coff_dump_test.cpp LIBS zul_kov)

add_executable(kov_coff_dump ${CMAKE_CURRENT_LIST_DIR}/coff-dump.cpp)
target_link_libraries(kov_coff_dump PRIVATE zul_kov)

add_executable(kov_coff_copy ${CMAKE_CURRENT_LIST_DIR}/coff-copy.cpp)
target_link_libraries(kov_coff_copy PRIVATE zul_kov)

# Objects, images and import libraries made here by clang, lld-link, llvm-mc, llvm-rc, llvm-cvtres and llvm-dlltool,
# read by the library and by llvm-readobj, llvm-objdump and pefile, must agree.
add_test(NAME kov_coff_compare_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/coff_compare.py $<TARGET_FILE:kov_coff_dump>
                 ${CMAKE_CURRENT_BINARY_DIR}/coff-compare)
set_tests_properties(kov_coff_compare_readers PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")

# Objects and images written back by the library (kov_coff_copy) are read by llvm-readobj and pefile as the
# originals are, and the copied objects link again with lld-link.
add_test(NAME kov_coff_copy_compare
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/coff_copy_compare.py $<TARGET_FILE:kov_coff_copy>
                 ${CMAKE_CURRENT_BINARY_DIR}/coff-copy-compare)
set_tests_properties(kov_coff_copy_compare PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")

# The private-header dump, the unwind printer and the resource dump against llvm-objdump -p and llvm-readobj.
add_test(NAME kov_coff_dump_compare
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/coff_dump_compare.py $<TARGET_FILE:kov_coff_dump>
                 $<TARGET_FILE:kov_coff_copy> ${CMAKE_CURRENT_BINARY_DIR}/coff-dump-compare)
set_tests_properties(kov_coff_dump_compare PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
