add_host_test(planar_leds_test ${CMAKE_CURRENT_LIST_DIR}/planar_leds_test.cpp LIBS trio-white-host)
