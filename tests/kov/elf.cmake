# Tests of the ELF read side and the AArch64 ELF targets: unit tests and comparisons against independent readers.
zulsim_add_gtest(kov_elf_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elf_hostile_test.cpp
                 LIBS zul_kov)
target_compile_definitions(kov_elf_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/elf-fixtures")

add_executable(kov_elf_dump ${CMAKE_CURRENT_LIST_DIR}/elf-dump.cpp)
target_link_libraries(kov_elf_dump PRIVATE zul_kov)

# Files made here by clang and ld.lld, read by the library and by pyelftools and llvm-readelf, must agree.
add_test(NAME kov_elf_compare_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/elf_compare.py $<TARGET_FILE:kov_elf_dump>
                 ${CMAKE_CURRENT_BINARY_DIR}/elf-compare)
set_tests_properties(kov_elf_compare_readers PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")

# The writer's test copier (not installed): copies an ELF file through the library's own copy operations.
add_executable(kov_elf_copy ${CMAKE_CURRENT_LIST_DIR}/elf-copy.cpp)
target_link_libraries(kov_elf_copy PRIVATE zul_kov)
