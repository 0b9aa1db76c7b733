add_host_test(interleaved_leds_test ${CMAKE_CURRENT_LIST_DIR}/interleaved_leds_test.cpp
  LIBS twenty_four_channel-host)
