add_host_test(sixteen_channel_link_test ${CMAKE_CURRENT_LIST_DIR}/sixteen_channel_link_test.cpp LIBS trio-white-host)
