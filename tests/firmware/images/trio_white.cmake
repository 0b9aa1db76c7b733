add_host_test(trio_white_test ${CMAKE_CURRENT_LIST_DIR}/trio_white_test.cpp LIBS trio-white-host)
