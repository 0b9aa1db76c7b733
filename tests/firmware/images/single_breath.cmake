add_host_test(single_breath_test ${CMAKE_CURRENT_LIST_DIR}/single_breath_test.cpp
  LIBS single-breath-host)
