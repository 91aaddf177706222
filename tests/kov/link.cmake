# Tests of the generic linker: symbol resolution, archive members pulled by references, and the final link.
zulsim_add_gtest(kov_link_add_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_add_test.cpp LIBS zul_kov)
zulsim_add_gtest(kov_link_final_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/generic_link_final_test.cpp LIBS zul_kov)

# A brief run of the link fuzz target (the generic and the ELF link of fuzzed objects, archives and shared
# libraries). It builds in the directory of kov_fuzz_brief, so the two never run at once.
if(KOV_FUZZ_CLANG)
  add_test(NAME kov_link_fuzz_brief
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build 20 kov_link_fuzz)
  set_tests_properties(kov_link_fuzz_brief PROPERTIES TIMEOUT 900 RESOURCE_LOCK kov_fuzz_build
                       ENVIRONMENT_MODIFICATION "ZULTARGET=unset:")
  set_tests_properties(kov_fuzz_brief PROPERTIES RESOURCE_LOCK kov_fuzz_build)
endif()
