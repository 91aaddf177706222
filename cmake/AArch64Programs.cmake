# Builds AArch64 test programs with clang and ld.lld, one image for zulsim and one for QEMU, and registers their runs.
#
#   zulsim_add_aarch64_program(<name> SOURCES <file.c|file.S>...
#                              [FP] [OPT <-O0|-O1|-O2|-O3|-Os>] [CFLAGS <flag>...]
#                              [EXPECT <file>] [ARGS <program argument>...] [SIM_OPTIONS <zulsim option>...]
#                              [TIMEOUT <seconds>] [NO_QEMU] [NO_ZULSIM] [SIM_ONLY] [SIM_LINKER_SCRIPT <file>]
#                              [STEPPED])
#
# Produces <name>.elf (for zulsim, linked at 0x80000) and <name>.qemu.elf (for qemu-system-aarch64 -M virt,
# linked at 0x40080000) in the current binary directory, both from the same sources and the runtime in
# tests/programs/runtime. Without FP the programs are built with -mgeneral-regs-only, so that they run on a
# processor model without floating point and SIMD; FP allows both and adds the float formatter.
# With EXPECT the runs are registered as the tests programs.<name>.qemu and programs.<name>.zulsim; the
# expectation file holds the exit status and the exact standard output and error (see run-program.py).
# The zulsim run is registered only when the zulsim executable is part of the build.
# SIM_ONLY builds only the zulsim image (for programs that test the simulator's own stops and reports);
# SIM_LINKER_SCRIPT replaces the zulsim image's memory layout. STEPPED also registers programs.<name>.zulsim-step:
# the step driver in the operating environment, which resumes after every step, must give the same run.
#
# The target aarch64-programs builds every program; the variables ZULSIM_AARCH64_<name>_SIM and
# ZULSIM_AARCH64_<name>_QEMU (set in the caller's scope) name the two images.

# Every directory that registers programs includes this file: the settings below are directory variables.
set(ZULSIM_AARCH64_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/programs/runtime)
get_filename_component(ZULSIM_AARCH64_RUNTIME_DIR ${ZULSIM_AARCH64_RUNTIME_DIR} ABSOLUTE)
set(ZULSIM_AARCH64_RUNNER ${ZULSIM_AARCH64_RUNTIME_DIR}/../run-program.py)

find_program(ZULSIM_AARCH64_CLANG NAMES clang clang-14 DOC "clang able to target aarch64-none-elf")
find_program(ZULSIM_AARCH64_LLD NAMES ld.lld ld.lld-14 DOC "LLVM's ELF linker")
find_program(ZULSIM_QEMU NAMES qemu-system-aarch64 DOC "QEMU for the reference runs of the test programs")
find_package(Python3 COMPONENTS Interpreter)

get_property(_zulsim_aarch64_reported GLOBAL PROPERTY ZULSIM_AARCH64_REPORTED)
set_property(GLOBAL PROPERTY ZULSIM_AARCH64_REPORTED TRUE)
if(ZULSIM_AARCH64_CLANG AND ZULSIM_AARCH64_LLD)
  set(ZULSIM_AARCH64_TOOLS_FOUND TRUE)
else()
  set(ZULSIM_AARCH64_TOOLS_FOUND FALSE)
  if(NOT _zulsim_aarch64_reported)
    message(STATUS "clang or ld.lld not found: AArch64 test programs are not built")
  endif()
endif()
if(NOT ZULSIM_QEMU AND NOT _zulsim_aarch64_reported)
  message(STATUS "qemu-system-aarch64 not found: the QEMU reference runs are not registered")
endif()

set(ZULSIM_AARCH64_CFLAGS
    --target=aarch64-none-elf -march=armv8-a -ffreestanding -nostdlib
    -fno-pic -fno-stack-protector -fno-unwind-tables -fno-asynchronous-unwind-tables
    # zulsim does not fuse multiply-add; keeping the compiler from fusing keeps both runs bit-identical.
    -ffp-contract=off
    -Wall -Wextra -Werror -g)

set(ZULSIM_AARCH64_RUNTIME_SOURCES
    ${ZULSIM_AARCH64_RUNTIME_DIR}/start.c
    ${ZULSIM_AARCH64_RUNTIME_DIR}/semihost.c
    ${ZULSIM_AARCH64_RUNTIME_DIR}/format.c
    ${ZULSIM_AARCH64_RUNTIME_DIR}/libc.c)

if(NOT TARGET aarch64-programs)
  add_custom_target(aarch64-programs ALL)
endif()

# One image: compile every source and the runtime for the variant, link with the variant's layout.
function(_zulsim_aarch64_image output variant object_dir flags sources script)
  set(objects)
  set(commands)
  set(index 0)
  foreach(source ${sources} ${ZULSIM_AARCH64_RUNTIME_SOURCES} ${ZULSIM_AARCH64_RUNTIME_DIR}/start-${variant}.S)
    get_filename_component(base ${source} NAME)
    set(object ${object_dir}/${index}-${base}.o)
    math(EXPR index "${index} + 1")
    list(APPEND objects ${object})
    list(APPEND commands COMMAND ${ZULSIM_AARCH64_CLANG} ${flags} -c ${source} -o ${object})
  endforeach()
  file(GLOB local_headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
    ${commands}
    COMMAND ${ZULSIM_AARCH64_LLD} -static -nostdlib --build-id=none -z max-page-size=4096
            -T ${script} ${objects} -o ${output}
    DEPENDS ${sources} ${ZULSIM_AARCH64_RUNTIME_SOURCES} ${ZULSIM_AARCH64_RUNTIME_DIR}/zrt.h
            ${ZULSIM_AARCH64_RUNTIME_DIR}/start-${variant}.S ${script}
            ${local_headers}
    COMMENT "Building AArch64 program ${output}"
    VERBATIM)
endfunction()

function(zulsim_add_aarch64_program name)
  cmake_parse_arguments(ARG "FP;NO_QEMU;NO_ZULSIM;SIM_ONLY;STEPPED" "OPT;EXPECT;TIMEOUT;SIM_LINKER_SCRIPT" "SOURCES;CFLAGS;ARGS;SIM_OPTIONS"
                        ${ARGN})
  if(NOT ZULSIM_AARCH64_TOOLS_FOUND)
    return()
  endif()
  if(NOT ARG_OPT)
    set(ARG_OPT -O2)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()

  set(flags ${ZULSIM_AARCH64_CFLAGS} ${ARG_OPT} -I${ZULSIM_AARCH64_RUNTIME_DIR} -I${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_FP)
    list(APPEND flags -DZRT_FP=1)
  else()
    list(APPEND flags -mgeneral-regs-only -DZRT_FP=0)
  endif()
  list(APPEND flags ${ARG_CFLAGS})

  set(sim_image ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(qemu_image ${CMAKE_CURRENT_BINARY_DIR}/${name}.qemu.elf)
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/aarch64-objects/${name})
  set(sim_script ${ZULSIM_AARCH64_RUNTIME_DIR}/sim.ld)
  if(ARG_SIM_LINKER_SCRIPT)
    get_filename_component(sim_script ${ARG_SIM_LINKER_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  _zulsim_aarch64_image(${sim_image} sim ${object_dir}/sim "${flags}" "${sources}" ${sim_script})
  if(ARG_SIM_ONLY)
    set(qemu_image)
    set(ARG_NO_QEMU TRUE)
  else()
    _zulsim_aarch64_image(${qemu_image} qemu ${object_dir}/qemu "${flags}" "${sources}"
                          ${ZULSIM_AARCH64_RUNTIME_DIR}/qemu.ld)
  endif()
  add_custom_target(aarch64-program-${name} DEPENDS ${sim_image} ${qemu_image})
  add_dependencies(aarch64-programs aarch64-program-${name})
  set(ZULSIM_AARCH64_${name}_SIM ${sim_image} PARENT_SCOPE)
  set(ZULSIM_AARCH64_${name}_QEMU ${qemu_image} PARENT_SCOPE)

  if(NOT ARG_EXPECT OR NOT Python3_Interpreter_FOUND)
    return()
  endif()
  get_filename_component(expect ${ARG_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # CTest's limit lies above the runner's own, so that a hang is reported by the runner with its command.
  math(EXPR ctest_timeout "${ARG_TIMEOUT} + 30")
  if(ZULSIM_QEMU AND NOT ARG_NO_QEMU)
    add_test(NAME programs.${name}.qemu
             COMMAND ${Python3_EXECUTABLE} ${ZULSIM_AARCH64_RUNNER} --qemu ${ZULSIM_QEMU}
                     --timeout ${ARG_TIMEOUT} --expect ${expect} ${qemu_image} ${ARG_ARGS})
    set_tests_properties(programs.${name}.qemu PROPERTIES TIMEOUT ${ctest_timeout} LABELS "programs;qemu")
  endif()
  if(TARGET zulsim AND NOT ARG_NO_ZULSIM)
    set(sim_options)
    foreach(option ${ARG_SIM_OPTIONS})
      list(APPEND sim_options --sim-option=${option})
    endforeach()
    add_test(NAME programs.${name}.zulsim
             COMMAND ${Python3_EXECUTABLE} ${ZULSIM_AARCH64_RUNNER} --zulsim $<TARGET_FILE:zulsim> ${sim_options}
                     --timeout ${ARG_TIMEOUT} --expect ${expect} ${sim_image} ${ARG_ARGS})
    set_tests_properties(programs.${name}.zulsim PROPERTIES TIMEOUT ${ctest_timeout} LABELS "programs;zulsim")
    if(ARG_STEPPED)
      add_test(NAME programs.${name}.zulsim-step
               COMMAND ${Python3_EXECUTABLE} ${ZULSIM_AARCH64_RUNNER} --zulsim $<TARGET_FILE_DIR:zulsim>/zulsim-step
                       --sim-option=--environment --sim-option=operating ${sim_options}
                       --timeout ${ARG_TIMEOUT} --expect ${expect} ${sim_image} ${ARG_ARGS})
      set_tests_properties(programs.${name}.zulsim-step PROPERTIES TIMEOUT ${ctest_timeout} LABELS "programs;zulsim")
    endif()
  endif()
endfunction()
