# Prints the images that firmware_image() declares in firmware/images.cmake, so that the Makefile
# and the scripts read the one declaration instead of keeping lists of their own.
#
#   cmake -P cmake/image_list.cmake                     the names, one a line
#   cmake -D FIELDS=sources -P cmake/image_list.cmake   one line an image: name, its include folders
#                                                       and its sources (main first), tab-separated,
#                                                       each list space-separated, relative to firmware/
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../firmware/images.cmake)

set(lines)
foreach(image IN LISTS FIRMWARE_IMAGES)
  if(FIELDS STREQUAL "sources")
    list(JOIN ${image}_INCLUDES " " image_includes)
    list(JOIN ${image}_SOURCES " " image_sources)
    string(STRIP "${${image}_MAIN} ${image_sources}" image_sources)
    string(APPEND lines "${image}\t${image_includes}\t${image_sources}\n")
  elseif(NOT FIELDS OR FIELDS STREQUAL "names")
    string(APPEND lines "${image}\n")
  else()
    message(FATAL_ERROR "image_list: FIELDS is names or sources, not '${FIELDS}'")
  endif()
endforeach()
# cmake -E echo writes to standard output, where message() would write to standard error.
string(REGEX REPLACE "\n$" "" lines "${lines}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${lines}")
