# Tests of the ARM disassembler: golden cases, the driver and the untrusted-input sweep; the llvm-mc round trip
# of every table row, the differential sweep against LLVM 14's disassembler and the listing of clang-built
# programs against llvm-objdump.
zulsim_add_gtest(opcodes_arm_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/arm-dis-test.cpp ${CMAKE_CURRENT_LIST_DIR}/arm-golden-test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/arm-fuzz-test.cpp
  LIBS zul_opcodes)

# Samples every opcode-table row for the llvm-mc round trip.
add_executable(arm_rows_sample ${CMAKE_CURRENT_LIST_DIR}/arm-rows-sample.cpp)
target_link_libraries(arm_rows_sample PRIVATE zul_opcodes)
# Lists a code section with its symbols, for the comparison with llvm-objdump's text.
add_executable(arm_listing ${CMAKE_CURRENT_LIST_DIR}/arm-listing.cpp)
target_link_libraries(arm_listing PRIVATE zul_opcodes)

find_program(ZULSIM_LLVM_MC NAMES llvm-mc-14 llvm-mc)
find_package(Python3 COMPONENTS Interpreter)
if(ZULSIM_LLVM_MC AND Python3_Interpreter_FOUND)
  # The rows in ARM, Thumb and v8.1-M state.
  foreach(state arm thumb v81m)
    add_test(NAME opcodes_arm_llvm_mc_roundtrip_${state}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/arm-roundtrip.py
                     $<TARGET_FILE:arm_rows_sample> ${ZULSIM_LLVM_MC} ${state} 16)
    set_tests_properties(opcodes_arm_llvm_mc_roundtrip_${state} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# Every item of clang-built ARM programs against llvm-objdump -d.
find_program(ZULSIM_CLANG NAMES clang-14 clang)
find_program(ZULSIM_LLVM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump)
find_program(ZULSIM_LLVM_READELF NAMES llvm-readelf-14 llvm-readelf)
find_program(ZULSIM_LLVM_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy)
if(ZULSIM_CLANG AND ZULSIM_LLVM_OBJDUMP AND ZULSIM_LLVM_READELF AND ZULSIM_LLVM_OBJCOPY AND Python3_Interpreter_FOUND)
  add_test(NAME opcodes_arm_objdump_compare
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/arm-objdump-compare.py
                   $<TARGET_FILE:arm_listing> ${ZULSIM_CLANG} ${ZULSIM_LLVM_OBJDUMP} ${ZULSIM_LLVM_READELF}
                   ${ZULSIM_LLVM_OBJCOPY} ${CMAKE_CURRENT_LIST_DIR}/arm-programs/kernels.c
                   ${CMAKE_CURRENT_LIST_DIR}/arm-programs/control.c)
  set_tests_properties(opcodes_arm_objdump_compare PROPERTIES TIMEOUT 300)
endif()

# The differential sweep links LLVM's disassembler library (found by the folder's list); only this program uses it.
if(ZULSIM_LLVM_CONFIG AND EXISTS ${LLVM_DIFF_INCLUDE}/llvm-c/Disassembler.h)
  add_executable(arm_llvm_diff ${CMAKE_CURRENT_LIST_DIR}/arm-llvm-diff.cpp)
  target_include_directories(arm_llvm_diff SYSTEM PRIVATE ${LLVM_DIFF_INCLUDE})
  target_link_directories(arm_llvm_diff PRIVATE ${LLVM_DIFF_LIBDIR})
  target_link_libraries(arm_llvm_diff PRIVATE zul_opcodes ${LLVM_DIFF_LIBS})
  # A million random words in each of ARM, Thumb and v8.1-M state.
  add_test(NAME opcodes_arm_llvm_differential COMMAND arm_llvm_diff 1000000 20261227 20)
  set_tests_properties(opcodes_arm_llvm_differential PROPERTIES TIMEOUT 300)
endif()
