# Tests of the linker's exception-frame editing, through the test link driver, against llvm-dwarfdump, llvm-readelf
# and ld.lld.
zulsim_add_gtest(kov_eh_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_eh_frame_test.cpp
  LIBS zul_link_driver zul_kov)

# A brief run of the .eh_frame fuzz target, in the build directory of the other kov fuzz targets (never at once).
if(KOV_FUZZ_CLANG)
  add_test(NAME kov_eh_frame_fuzz_brief
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build 20 kov_eh_frame_fuzz)
  set_tests_properties(kov_eh_frame_fuzz_brief PROPERTIES TIMEOUT 900 RESOURCE_LOCK kov_fuzz_build
                       ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
endif()
