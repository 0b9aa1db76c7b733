# The firmware images, one firmware_image() call each:
#
#   firmware_image(<name> MAIN <source> [SOURCES <sources>...] [INCLUDES <dirs>...]
#                  BOARD <board> [PINS <header>] BUDGET <flash> <ram>)
#
# MAIN is the image's main source (renamed for host tests), SOURCES its other sources, INCLUDES extra
# include folders (the image's effect binding), all relative to firmware/. BOARD is the board it
# runs on, as the simulator's board table names it (sim/core/include/sim/board/board_table.h); PINS the
# firmware's pin header of that board, board/<board>_pins.h unless given. BUDGET is its flash and
# RAM budget in bytes as the size table counts them (flash: vectors, code, constants and initial
# values; RAM: .data and .bss, the 512-byte stack region apart): set a little above the figures of
# the day, and raise it only for growth that is understood.
#
# The target build (firmware/CMakeLists.txt) links each declared image, the host build
# (cmake/host_images.cmake) builds it on the recording backend, and the tests run over every declared
# image (FIRMWARE_IMAGES): vector table, size and stack budgets, the simulator's set-up test, the
# board the simulator detects against BOARD, and the pin agreement check, generated from BOARD and
# PINS (tests/firmware/board/), between each PINS header and its board's row.
set(FIRMWARE_IMAGES)
function(firmware_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN;BOARD;PINS" "SOURCES;INCLUDES;BUDGET")
  list(LENGTH arg_BUDGET budget_values)
  if(NOT arg_MAIN OR NOT arg_BOARD OR NOT budget_values EQUAL 2 OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "firmware_image(${name}): needs MAIN <source>, BOARD <board> and BUDGET <flash> <ram>"
                        " (unknown arguments: ${arg_UNPARSED_ARGUMENTS})")
  endif()
  if(NOT arg_PINS)
    set(arg_PINS board/${arg_BOARD}_pins.h)
  endif()
  set(FIRMWARE_IMAGES ${FIRMWARE_IMAGES} ${name} PARENT_SCOPE)
  set(${name}_MAIN ${arg_MAIN} PARENT_SCOPE)
  set(${name}_SOURCES ${arg_SOURCES} PARENT_SCOPE)
  set(${name}_INCLUDES ${arg_INCLUDES} PARENT_SCOPE)
  set(${name}_BOARD ${arg_BOARD} PARENT_SCOPE)
  set(${name}_PINS ${arg_PINS} PARENT_SCOPE)
  set(${name}_BUDGET ${arg_BUDGET} PARENT_SCOPE)
endfunction()

firmware_image(trio-effects
  MAIN images/trio_effects/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp leds/color2pwm.cpp effects/breathing.cpp
          effects/chasing.cpp
  INCLUDES images/trio_effects
  BOARD trio
  BUDGET 5600 288)

firmware_image(duo-effects
  MAIN images/duo_effects/main.cpp
  SOURCES leds/color2pwm.cpp effects/breathing.cpp effects/chasing.cpp link/send_data.cpp
          leds/interleaved_leds.cpp
  INCLUDES images/duo_effects
  BOARD duo PINS board/twenty_four_channel_pins.h
  BUDGET 5300 240)

firmware_image(single-breath
  MAIN images/single_breath/main.cpp
  SOURCES link/sentdata.cpp leds/pwm_data.cpp effects/stepped_breath.cpp
  BOARD single PINS board/twenty_four_channel_pins.h
  BUDGET 1900 128)

firmware_image(trio-white
  MAIN images/trio_white/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp
  BOARD trio
  BUDGET 2100 288)
