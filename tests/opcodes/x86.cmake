# Tests of the x86 disassembler.
add_executable(x86_dis_dump ${CMAKE_CURRENT_LIST_DIR}/x86-dis-dump.cpp)
target_link_libraries(x86_dis_dump PRIVATE zul_opcodes)
