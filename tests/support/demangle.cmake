# Tests of the demanglers: unit tests, comparisons with LLVM's demangler over the names of real compiler
# output, kov's demangling entry on a real object, and brief runs of the demanglers' fuzz targets.
zulsim_add_gtest(support_demangle_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/itanium_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rust_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/d_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ada_demangle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demangle_dispatch_test.cpp
  LIBS zul_support)
target_compile_definitions(support_demangle_tests PRIVATE DEMANGLE_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/demangle")

# The comparison with LLVM's demangler, over objects that clang++ and rustc make from the sources in
# demangle/ during the build (without the compilers the committed seed lists stand in).
set(DEMANGLE_LLVM_ROOT /usr/lib/llvm-14)
find_program(DEMANGLE_CLANGXX clang++)
find_program(DEMANGLE_RUSTC rustc)
if(EXISTS ${DEMANGLE_LLVM_ROOT}/lib/libLLVMDemangle.a AND
   EXISTS ${DEMANGLE_LLVM_ROOT}/include/llvm/Demangle/Demangle.h)
  set(demangle_objects_dir ${CMAKE_CURRENT_BINARY_DIR}/demangle-objects)
  set(demangle_objects)
  if(DEMANGLE_CLANGXX)
    foreach(level O0 O2)
      set(object ${demangle_objects_dir}/names-${level}.o)
      add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${demangle_objects_dir}
        COMMAND ${DEMANGLE_CLANGXX} -std=c++20 -${level} -c ${CMAKE_CURRENT_LIST_DIR}/demangle/names.cpp -o ${object}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/demangle/names.cpp
        COMMENT "clang++ -${level}: names for the demangler comparison")
      list(APPEND demangle_objects ${object})
    endforeach()
  endif()
  if(DEMANGLE_RUSTC)
    foreach(mangling v0 legacy)
      set(object ${demangle_objects_dir}/names-${mangling}.o)
      set(flag)
      if(mangling STREQUAL v0)
        set(flag -C symbol-mangling-version=v0)
      endif()
      add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${demangle_objects_dir}
        COMMAND ${DEMANGLE_RUSTC} --edition 2021 -O --emit=obj ${flag} -o ${object}
                ${CMAKE_CURRENT_LIST_DIR}/demangle/names.rs
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/demangle/names.rs
        COMMENT "rustc ${mangling}: names for the demangler comparison")
      list(APPEND demangle_objects ${object})
    endforeach()
  endif()
  add_custom_target(demangle_compare_objects DEPENDS ${demangle_objects})
  zulsim_add_gtest(support_demangle_compare_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/demangle_compare_test.cpp
    LIBS zul_kov zul_support ${DEMANGLE_LLVM_ROOT}/lib/libLLVMDemangle.a)
  target_include_directories(support_demangle_compare_tests SYSTEM PRIVATE ${DEMANGLE_LLVM_ROOT}/include)
  target_compile_definitions(support_demangle_compare_tests PRIVATE
    DEMANGLE_OBJECT_DIR="${demangle_objects_dir}" DEMANGLE_SEED_DIR="${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds")
  add_dependencies(support_demangle_compare_tests demangle_compare_objects)
endif()

# Brief runs of the demanglers' libFuzzer targets, built with clang as a project of their own.
find_program(SUPPORT_FUZZ_CLANG clang++)
if(SUPPORT_FUZZ_CLANG)
  foreach(demangler itanium rust d ada)
    add_test(NAME ${demangler}_demangle_fuzz_brief
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run-fuzz.sh ${CMAKE_CURRENT_LIST_DIR}/fuzz
              ${CMAKE_CURRENT_BINARY_DIR}/fuzz-build 15 ${demangler}_demangle_fuzz
              ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/${demangler}.txt)
    set_tests_properties(${demangler}_demangle_fuzz_brief PROPERTIES TIMEOUT 900)
  endforeach()
endif()
