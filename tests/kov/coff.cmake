# Tests of the COFF and PE read side: unit and hostile-input tests, and comparisons against the LLVM tools and pefile.
zulsim_add_gtest(kov_coff_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/coff_test.cpp LIBS zul_kov)
target_compile_definitions(kov_coff_tests PRIVATE COFF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/coff-fixtures")

add_executable(kov_coff_dump ${CMAKE_CURRENT_LIST_DIR}/coff-dump.cpp)
target_link_libraries(kov_coff_dump PRIVATE zul_kov)

# Objects, images and import libraries made here by clang, lld-link, llvm-mc, llvm-rc, llvm-cvtres and llvm-dlltool,
# read by the library and by llvm-readobj, llvm-objdump and pefile, must agree.
add_test(NAME kov_coff_compare_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/coff_compare.py $<TARGET_FILE:kov_coff_dump>
                 ${CMAKE_CURRENT_BINARY_DIR}/coff-compare)
set_tests_properties(kov_coff_compare_readers PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
