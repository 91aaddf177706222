# The device tree and the simulated devices, part of zul_sim_common.
target_sources(zul_sim_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sim-hw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-instances.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-pal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-glue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hw-cfi.cpp
)
