# Host variants of the firmware images: each image's sources on the recording platform backend, as a
# library <image>-host whose main is renamed image_main so that a test can call it.
include(${CMAKE_SOURCE_DIR}/firmware/images.cmake)
set(firmware_dir ${CMAKE_SOURCE_DIR}/firmware)

add_library(platform_host STATIC ${firmware_dir}/platform/host/recorder.cpp)
target_include_directories(platform_host PUBLIC
  ${firmware_dir}
  ${firmware_dir}/platform/include
  ${firmware_dir}/platform/host/include)
target_link_libraries(platform_host PUBLIC chip)

foreach(image IN LISTS FIRMWARE_IMAGES)
  set(sources)
  foreach(source IN LISTS ${image}_MAIN ${image}_SOURCES)
    list(APPEND sources ${firmware_dir}/${source})
  endforeach()
  add_library(${image}-host STATIC ${sources})
  set_source_files_properties(${firmware_dir}/${${image}_MAIN} TARGET_DIRECTORY ${image}-host
    PROPERTIES COMPILE_DEFINITIONS main=image_main)
  foreach(include IN LISTS ${image}_INCLUDES)
    target_include_directories(${image}-host PUBLIC ${firmware_dir}/${include})
  endforeach()
  target_link_libraries(${image}-host PUBLIC platform_host)
endforeach()
