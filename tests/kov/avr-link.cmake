# Tests of the AVR link back end: relocated words against ld.lld, instruction fields, relaxation, jump stubs and
# property records, and programs run under qemu-system-avr.
zulsim_add_gtest(kov_avr_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avr_link_test.cpp
  LIBS zul_link_driver zul_kov)
