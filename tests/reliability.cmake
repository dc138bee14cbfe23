# Reliability: zento on a system that fails on purpose, bad input tried on
# purpose, and the /dev/full device.
add_executable(zento_faulty faulty/zento_faulty.cc faulty/faulty_system.cc)
target_link_libraries(zento_faulty PRIVATE zento_core)
target_include_directories(zento_faulty PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
zento_started_program(zento_faulty ZENTO_FAULTY_STARTED)

zento_test(reliability_tests
  faulty/faulty_run.cc
  run/fault_injection_test.cc
  run/fault_sweep_test.cc
  run/bad_input_test.cc
  run/removal_test.cc
  run/removal_steps_test.cc
  run/file_systems_test.cc
  run/list_room_test.cc
)
add_dependencies(reliability_tests zento_faulty)
target_compile_definitions(reliability_tests PRIVATE ZENTO_FAULTY="${ZENTO_FAULTY_STARTED}")
