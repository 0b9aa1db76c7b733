# Sources of each firmware image, shared by the target build (firmware/CMakeLists.txt) and the
# host test build (cmake/host_images.cmake). Paths are relative to firmware/.
# <image>_SOURCES: the image's sources; <image>_MAIN: its main source (renamed for host tests);
# <image>_INCLUDES: extra include folders (the image's effect binding).
set(FIRMWARE_IMAGES trio-effects duo-effects single-breath trio-white)

set(trio-white_MAIN images/trio_white/main.cpp)
set(trio-white_SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp)
set(trio-white_INCLUDES)

set(trio-effects_MAIN images/trio_effects/main.cpp)
set(trio-effects_SOURCES)
set(trio-effects_INCLUDES)
list(APPEND trio-effects_SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp
     leds/color2pwm.cpp effects/breathing.cpp effects/chasing.cpp)
list(APPEND trio-effects_INCLUDES images/trio_effects)

set(duo-effects_MAIN images/duo_effects/main.cpp)
set(duo-effects_SOURCES)
set(duo-effects_INCLUDES)
list(APPEND duo-effects_SOURCES leds/color2pwm.cpp effects/breathing.cpp effects/chasing.cpp)
list(APPEND duo-effects_INCLUDES images/duo_effects)
list(APPEND duo-effects_SOURCES link/send_data.cpp leds/interleaved_leds.cpp)

set(single-breath_MAIN images/single_breath/main.cpp)
set(single-breath_SOURCES)
set(single-breath_INCLUDES)
list(APPEND single-breath_SOURCES link/sentdata.cpp leds/pwm_data.cpp effects/stepped_breath.cpp)
