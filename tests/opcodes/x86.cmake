# Tests of the x86 disassembler: golden cases and the untrusted-input sweep; the differential check against
# LLVM 14 (its C disassembler interface and llvm-mc) with capstone as the third opinion.
zulsim_add_gtest(opcodes_x86_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/x86-golden-test.cpp ${CMAKE_CURRENT_LIST_DIR}/x86-fuzz-test.cpp
  LIBS zul_opcodes)

# Prints instructions with their bytes, for looking at an encoding by hand.
add_executable(x86_dis_dump ${CMAKE_CURRENT_LIST_DIR}/x86-dis-dump.cpp)
target_link_libraries(x86_dis_dump PRIVATE zul_opcodes)

# Sample programs compiled with clang for x86-64 and i386 at three instruction-set levels; the text of each
# object goes through llvm-mc in the differential.
find_program(ZULSIM_CLANG NAMES clang-14 clang)
find_program(ZULSIM_LLVM_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy)
set(X86_PROGRAM_TEXTS)
set(X86_PROGRAM_ARGS)
if(ZULSIM_CLANG AND ZULSIM_LLVM_OBJCOPY)
  set(X86_LEVEL_0 -O2)
  set(X86_LEVEL_1 -O2 -mavx2 -mfma -mbmi -mbmi2)
  set(X86_LEVEL_2 -O2 -mavx512f -mavx512bw -mavx512vl -mavx512dq)
  set(X86_PROGRAM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/integer.c
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/floating.c
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/vector.c
    ${CMAKE_CURRENT_LIST_DIR}/x86-programs/system.c
    ${CMAKE_SOURCE_DIR}/tests/programs/runtime/format.c
    ${CMAKE_SOURCE_DIR}/tests/programs/runtime/libc.c
    ${CMAKE_SOURCE_DIR}/tests/programs/workloads/workloads.c
    ${CMAKE_SOURCE_DIR}/tests/programs/fp/autovec.c)
  foreach(arch x86_64 i386)
    if(arch STREQUAL "x86_64")
      set(mode 64)
    else()
      set(mode 32)
    endif()
    foreach(level 0 1 2)
      foreach(source ${X86_PROGRAM_SOURCES})
        get_filename_component(stem ${source} NAME_WE)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/x86-programs/${stem}-${arch}-${level})
        add_custom_command(OUTPUT ${out}.text
          COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/x86-programs
          COMMAND ${ZULSIM_CLANG} --target=${arch}-linux-gnu -ffreestanding -fno-stack-protector -w
                  ${X86_LEVEL_${level}} -I${CMAKE_SOURCE_DIR}/tests/programs/runtime -c ${source} -o ${out}.o
          COMMAND ${ZULSIM_LLVM_OBJCOPY} -O binary --only-section=.text ${out}.o ${out}.text
          DEPENDS ${source}
          VERBATIM)
        list(APPEND X86_PROGRAM_TEXTS ${out}.text)
        list(APPEND X86_PROGRAM_ARGS ${mode}:${out}.text)
      endforeach()
    endforeach()
  endforeach()
  add_custom_target(x86_program_texts ALL DEPENDS ${X86_PROGRAM_TEXTS})
endif()

# The differential links LLVM's disassembler library (a black box through its C interface); capstone comes
# from a Python 3 that has its module.
set(ZULSIM_X86_DIFFERENTIAL_COUNT 200000 CACHE STRING "Random instructions per mode and syntax in the x86 differential test")
option(ZULSIM_X86_LONG_DIFFERENTIAL "Add the x86 differential over millions of random instructions (minutes)" OFF)
if(ZULSIM_LLVM_CONFIG AND EXISTS ${LLVM_DIFF_INCLUDE}/llvm-c/Disassembler.h AND ZULSIM_LLVM_MC AND X86_PROGRAM_TEXTS)
  add_executable(x86_llvm_diff ${CMAKE_CURRENT_LIST_DIR}/x86-llvm-diff.cpp)
  target_include_directories(x86_llvm_diff SYSTEM PRIVATE ${LLVM_DIFF_INCLUDE})
  target_link_directories(x86_llvm_diff PRIVATE ${LLVM_DIFF_LIBDIR})
  target_link_libraries(x86_llvm_diff PRIVATE zul_opcodes ${LLVM_DIFF_LIBS})

  set(X86_PYTHON "")
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    if(NOT X86_PYTHON AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import capstone" RESULT_VARIABLE no_capstone OUTPUT_QUIET ERROR_QUIET)
      if(no_capstone EQUAL 0)
        set(X86_PYTHON ${candidate})
      endif()
    endif()
  endforeach()
  if(NOT X86_PYTHON AND Python3_Interpreter_FOUND)
    set(X86_PYTHON ${Python3_EXECUTABLE})  # the test then skips for want of capstone
  endif()
endif()
if(X86_PYTHON)
  set(X86_DIFFERENTIAL ${X86_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/x86-differential.py $<TARGET_FILE:x86_llvm_diff>
      ${ZULSIM_LLVM_MC})
  add_test(NAME opcodes_x86_llvm_differential
           COMMAND ${X86_DIFFERENTIAL} ${ZULSIM_X86_DIFFERENTIAL_COUNT} 20261227 ${X86_PROGRAM_ARGS})
  set_tests_properties(opcodes_x86_llvm_differential PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  if(ZULSIM_X86_LONG_DIFFERENTIAL)
    add_test(NAME opcodes_x86_llvm_differential_long
             COMMAND ${X86_DIFFERENTIAL} 10000000 1 ${X86_PROGRAM_ARGS})
    set_tests_properties(opcodes_x86_llvm_differential_long PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 7200)
  endif()
endif()
