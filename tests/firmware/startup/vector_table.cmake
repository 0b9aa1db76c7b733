find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBELF REQUIRED IMPORTED_TARGET libelf)
add_host_test(vector_table_test ${CMAKE_CURRENT_LIST_DIR}/vector_table_test.cpp LIBS PkgConfig::LIBELF)
