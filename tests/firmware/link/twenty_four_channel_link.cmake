# The 24-channel links and the interleaved buffer on the recording backend, without an image's main.
add_library(twenty_four_channel-host STATIC
  ${CMAKE_SOURCE_DIR}/firmware/link/send_data.cpp
  ${CMAKE_SOURCE_DIR}/firmware/link/sentdata.cpp
  ${CMAKE_SOURCE_DIR}/firmware/leds/interleaved_leds.cpp)
target_link_libraries(twenty_four_channel-host PUBLIC platform_host)

add_host_test(twenty_four_channel_link_test ${CMAKE_CURRENT_LIST_DIR}/twenty_four_channel_link_test.cpp
  LIBS twenty_four_channel-host)
