# The common set-up of the libFuzzer projects under tests/: each is a project of its own, configured with clang, that
# rebuilds the libraries it fuzzes from the tree with coverage instrumentation and the address and undefined
# behaviour sanitizers.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
get_filename_component(REPO ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include_directories(${REPO})
find_package(ZLIB REQUIRED)
add_compile_options(-g -O1)

# Instruments what is compiled from here on in the calling directory: a project that only links some libraries
# adds them first.
macro(zulsim_fuzz_instrument)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
endmacro()

# A fuzz target from its source, linked with libFuzzer's main and the given libraries.
function(zulsim_fuzz_target name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
