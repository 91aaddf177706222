# Tests of the ELF read side and the AArch64 ELF targets: unit tests and comparisons against independent readers.
zulsim_add_gtest(kov_elf_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_test.cpp ${CMAKE_CURRENT_LIST_DIR}/elf_hostile_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/elf_write_test.cpp LIBS zul_kov)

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
target_compile_definitions(kov_elf_tests PRIVATE ELF_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/elf-fixtures"
                           KOV_ELF_COPY="$<TARGET_FILE:kov_elf_copy>")
add_dependencies(kov_elf_tests kov_elf_copy)

# Copies of a corpus made by clang and ld.lld read back, print and relink as the originals do.
add_test(NAME kov_elf_copy_compare
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/elf_copy_compare.py $<TARGET_FILE:kov_elf_copy>
                 $<TARGET_FILE:kov_elf_dump> ${CMAKE_CURRENT_BINARY_DIR}/elf-copy-compare)
set_tests_properties(kov_elf_copy_compare PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                     ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")

# Copies into another vector of the machine keep the meaning of every relocation and place PT_PHDR at the output's
# own headers.
add_test(NAME kov_elf_copy_vectors
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/elf_copy_vectors.py $<TARGET_FILE:kov_elf_copy>
                 ${CMAKE_CURRENT_BINARY_DIR}/elf-copy-vectors)
set_tests_properties(kov_elf_copy_vectors PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")

# Copied AArch64 test programs run under zulsim and QEMU as the originals do.
set(KOV_COPIED_PROGRAMS hello:hello/hello.expect alu:integer/alu.expect loadstore:integer/loadstore.expect
    branches:integer/branches.expect runtime-format:runtime-check/format.expect)
foreach(entry ${KOV_COPIED_PROGRAMS})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 program)
  list(GET parts 1 expect)
  set(expect ${CMAKE_SOURCE_DIR}/tests/programs/${expect})
  set(images ${CMAKE_BINARY_DIR}/tests/programs)
  set(runner ${CMAKE_SOURCE_DIR}/tests/programs/run-program.py)
  if(TARGET zulsim AND ZULSIM_AARCH64_CLANG)
    add_test(NAME kov_elf_copy_runs.${program}.zulsim
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/elf-copy-run.sh $<TARGET_FILE:kov_elf_copy> ${images}/${program}.elf
                     ${CMAKE_CURRENT_BINARY_DIR}/copied-${program}.elf /usr/bin/python3 ${runner}
                     --zulsim $<TARGET_FILE:zulsim> --timeout 60 --expect ${expect})
    set_tests_properties(kov_elf_copy_runs.${program}.zulsim PROPERTIES TIMEOUT 120)
  endif()
  if(ZULSIM_QEMU AND ZULSIM_AARCH64_CLANG)
    add_test(NAME kov_elf_copy_runs.${program}.qemu
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/elf-copy-run.sh $<TARGET_FILE:kov_elf_copy>
                     ${images}/${program}.qemu.elf ${CMAKE_CURRENT_BINARY_DIR}/copied-${program}.qemu.elf
                     /usr/bin/python3 ${runner} --qemu ${ZULSIM_QEMU} --timeout 60 --expect ${expect})
    set_tests_properties(kov_elf_copy_runs.${program}.qemu PROPERTIES TIMEOUT 120)
  endif()
endforeach()
