# The program loader (part of zul_sim_common) and the zulsim executables, zulsim and zulsim-step.
target_sources(zul_sim_common PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim-hload.cpp)

option(ZULSIM_DRIVER "Build the zulsim executables" ON)

if(ZULSIM_DRIVER)
  add_executable(zulsim ${CMAKE_CURRENT_LIST_DIR}/sim-driver.cpp)
  # The framework and the processor model call each other, and both call the object-file and support
  # libraries: one link group resolves the static libraries whatever their order.
  target_link_libraries(zulsim PRIVATE
    "$<LINK_GROUP:RESCAN,zul_sim_common,zul_sim_aarch64,zul_kov,zul_opcodes,zul_support,zul_pellix>"
    ZLIB::ZLIB)
  set_target_properties(zulsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # zulsim-step is the same program under a name that selects single-step mode: a copy made with every link.
  add_custom_command(TARGET zulsim POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zulsim> $<TARGET_FILE_DIR:zulsim>/zulsim-step
    BYPRODUCTS ${CMAKE_BINARY_DIR}/zulsim-step
    VERBATIM)
  # What a user installs: the two programs, nothing of the libraries or the tests.
  install(TARGETS zulsim RUNTIME DESTINATION bin)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/zulsim-step DESTINATION bin)
endif()
