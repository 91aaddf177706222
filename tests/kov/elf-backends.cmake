# Tests of the ELF back ends other than AArch64 and of the WebAssembly module format: unit tests, and comparisons of
# WebAssembly objects and modules against the LLVM tools (the ELF back ends' files are compared in elf.cmake).
zulsim_add_gtest(kov_elf_backend_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_backends_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/wasm_test.cpp LIBS zul_kov)
target_compile_definitions(kov_elf_backend_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/elf-fixtures")

add_test(NAME kov_wasm_compare_readers
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/wasm_compare.py $<TARGET_FILE:kov_elf_dump>
                 ${CMAKE_CURRENT_BINARY_DIR}/wasm-compare)
set_tests_properties(kov_wasm_compare_readers PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
