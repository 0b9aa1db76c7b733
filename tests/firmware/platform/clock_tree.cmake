add_host_test(clock_tree_test ${CMAKE_CURRENT_LIST_DIR}/clock_tree_test.cpp LIBS platform_host)
