# The firmware's register layer against the board model's chip facts: a compile-time check, built
# with every host build.
add_library(register_layer_agreement OBJECT ${CMAKE_CURRENT_LIST_DIR}/register_layer_agreement.cpp)
target_include_directories(register_layer_agreement PRIVATE
  ${CMAKE_SOURCE_DIR}/firmware
  ${CMAKE_SOURCE_DIR}/firmware/platform/include
  ${CMAKE_SOURCE_DIR}/firmware/platform/target/include)
target_link_libraries(register_layer_agreement PRIVATE chip)
