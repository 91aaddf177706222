# Tests of the generic linker: symbol resolution, archive members pulled by references, and the final link.
zulsim_add_gtest(kov_link_add_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_add_test.cpp LIBS zul_kov)
zulsim_add_gtest(kov_link_final_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_final_test.cpp LIBS zul_kov)

# A brief run of the link fuzz target (the generic and the ELF link of fuzzed objects, archives and shared
# libraries). It builds in the directory of kov_fuzz_brief, so that no two of them run at once.
if(KOV_FUZZ_CLANG)
  add_test(NAME kov_link_fuzz_brief
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build 20 kov_link_fuzz)
  set_tests_properties(kov_link_fuzz_brief PROPERTIES TIMEOUT 900 RESOURCE_LOCK kov_fuzz_build
                       ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
  set_tests_properties(kov_fuzz_brief PROPERTIES RESOURCE_LOCK kov_fuzz_build)
  # Brief runs of the targets that link through the test link driver: ELF links of every machine but AArch64,
  # AArch64 links, and COFF objects copied and linked into PE images; then every regression input replayed once.
  # They share the fuzz build directory too.
  foreach(target kov_elf_link_fuzz kov_aarch64_link_fuzz kov_pe_link_fuzz)
    add_test(NAME ${target}_brief
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
              ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build 20 ${target})
    set_tests_properties(${target}_brief PROPERTIES TIMEOUT 900 RESOURCE_LOCK kov_fuzz_build
                         ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
  endforeach()
  add_test(NAME kov_link_fuzz_regressions
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/replay-regressions.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build)
  set_tests_properties(kov_link_fuzz_regressions PROPERTIES TIMEOUT 900 RESOURCE_LOCK kov_fuzz_build
                       ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
endif()
