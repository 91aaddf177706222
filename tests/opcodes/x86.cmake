# Tests of the x86 disassembler.
add_executable(x86_dis_dump ${CMAKE_CURRENT_LIST_DIR}/x86-dis-dump.cpp)
target_link_libraries(x86_dis_dump PRIVATE zul_opcodes)

# The differential check against LLVM's disassembler library (a black box through its C interface).
if(ZULSIM_LLVM_CONFIG AND EXISTS ${LLVM_DIFF_INCLUDE}/llvm-c/Disassembler.h)
  add_executable(x86_llvm_diff ${CMAKE_CURRENT_LIST_DIR}/x86-llvm-diff.cpp)
  target_include_directories(x86_llvm_diff SYSTEM PRIVATE ${LLVM_DIFF_INCLUDE})
  target_link_directories(x86_llvm_diff PRIVATE ${LLVM_DIFF_LIBDIR})
  target_link_libraries(x86_llvm_diff PRIVATE zul_opcodes ${LLVM_DIFF_LIBS})
endif()
