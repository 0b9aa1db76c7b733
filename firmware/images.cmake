# The firmware images. firmware_image(<name> MAIN <source> [SOURCES <sources>...] [INCLUDES <dirs>...])
# declares one image: its main source (renamed for host tests), its other sources and extra include
# folders (the image's effect binding), paths relative to firmware/. The target build
# (firmware/CMakeLists.txt) links each declared image, the host build (cmake/host_images.cmake)
# builds it on the recording backend, and the tests (vector table, size and stack budgets, the
# simulator's image tests) run over every declared image. The list is FIRMWARE_IMAGES.
set(FIRMWARE_IMAGES)
function(firmware_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN" "SOURCES;INCLUDES")
  if(NOT arg_MAIN OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "firmware_image(${name}): needs MAIN <source>; unknown: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(FIRMWARE_IMAGES ${FIRMWARE_IMAGES} ${name} PARENT_SCOPE)
  set(${name}_MAIN ${arg_MAIN} PARENT_SCOPE)
  set(${name}_SOURCES ${arg_SOURCES} PARENT_SCOPE)
  set(${name}_INCLUDES ${arg_INCLUDES} PARENT_SCOPE)
endfunction()

firmware_image(trio-effects
  MAIN images/trio_effects/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp leds/color2pwm.cpp effects/breathing.cpp
          effects/chasing.cpp
  INCLUDES images/trio_effects)

firmware_image(duo-effects
  MAIN images/duo_effects/main.cpp
  SOURCES leds/color2pwm.cpp effects/breathing.cpp effects/chasing.cpp link/send_data.cpp
          leds/interleaved_leds.cpp
  INCLUDES images/duo_effects)

firmware_image(single-breath
  MAIN images/single_breath/main.cpp
  SOURCES link/sentdata.cpp leds/pwm_data.cpp effects/stepped_breath.cpp)

firmware_image(trio-white
  MAIN images/trio_white/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp)
