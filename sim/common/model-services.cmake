# The framework's services for processor models: software floating point, the structured instruction trace and
# the target system-call dispatcher (part of zul_sim_common).
target_sources(zul_sim_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sim-fpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim-syscall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim-trace-buffer.cpp
)
