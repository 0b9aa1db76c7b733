# The firmware images, one firmware_image() call each:
#
#   firmware_image(<name> MAIN <source> [SOURCES <sources>...] [INCLUDES <dirs>...] BUDGET <flash> <ram>)
#
# MAIN is the image's main source (renamed for host tests), SOURCES its other sources, INCLUDES extra
# include folders (the image's effect binding), all relative to firmware/. BUDGET is its flash and RAM
# budget in bytes as the size table counts them (flash: vectors, code, constants and initial values;
# RAM: .data and .bss, the 512-byte stack region apart): set a little above the figures of the day,
# and raise it only for growth that is understood.
#
# The target build (firmware/CMakeLists.txt) links each declared image, the host build
# (cmake/host_images.cmake) builds it on the recording backend, and the tests run over every declared
# image (FIRMWARE_IMAGES): vector table, size and stack budgets, and the simulator's set-up test.
set(FIRMWARE_IMAGES)
function(firmware_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN" "SOURCES;INCLUDES;BUDGET")
  list(LENGTH arg_BUDGET budget_values)
  if(NOT arg_MAIN OR NOT budget_values EQUAL 2 OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "firmware_image(${name}): needs MAIN <source> and BUDGET <flash> <ram>"
                        " (unknown arguments: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  set(FIRMWARE_IMAGES ${FIRMWARE_IMAGES} ${name} PARENT_SCOPE)
  set(${name}_MAIN ${arg_MAIN} PARENT_SCOPE)
  set(${name}_SOURCES ${arg_SOURCES} PARENT_SCOPE)
  set(${name}_INCLUDES ${arg_INCLUDES} PARENT_SCOPE)
  set(${name}_BUDGET ${arg_BUDGET} PARENT_SCOPE)
endfunction()

firmware_image(trio-effects
  MAIN images/trio_effects/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp leds/color2pwm.cpp effects/breathing.cpp
          effects/chasing.cpp
  INCLUDES images/trio_effects
  BUDGET 5600 288)

firmware_image(duo-effects
  MAIN images/duo_effects/main.cpp
  SOURCES leds/color2pwm.cpp effects/breathing.cpp effects/chasing.cpp link/send_data.cpp
          leds/interleaved_leds.cpp
  INCLUDES images/duo_effects
  BUDGET 5300 240)

firmware_image(single-breath
  MAIN images/single_breath/main.cpp
  SOURCES link/sentdata.cpp leds/pwm_data.cpp effects/stepped_breath.cpp
  BUDGET 1900 128)

firmware_image(trio-white
  MAIN images/trio_white/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp
  BUDGET 2100 288)
