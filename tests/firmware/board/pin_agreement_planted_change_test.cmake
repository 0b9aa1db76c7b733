# Compiles the pin agreement check against copies of the firmware's pin headers and of the board
# table's pins, each copy with one pin moved: every such change must fail to compile, naming its
# board and line, and the unchanged copies must compile.
# usage: cmake -D CXX=... -D SOURCE_DIR=... -D INCLUDES=a|b|c -D SCRATCH=dir -P <this file>
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" includes "${INCLUDES}")

# Each case: label | file (from the source tree) | text | replacement | message expected ("" for none).
set(cases
  "unchanged|firmware/board/trio_pins.h|||"
  "trio data pin in the firmware|firmware/board/trio_pins.h|DataLine = Pin<3, 6>|DataLine = Pin<3, 5>|trio board: data line"
  "trio blank port in the firmware|firmware/board/trio_pins.h|BlankLine = Pin<2, 3>|BlankLine = Pin<1, 3>|trio board: blank line"
  "trio mode pin in the firmware|firmware/board/trio_pins.h|ModeLine = Pin<3, 7>|ModeLine = Pin<3, 0>|trio board: mode line"
  "24-channel latch pin in the firmware|firmware/board/twenty_four_channel_pins.h|LatchLine = Pin<5, 5>|LatchLine = Pin<5, 6>|duo board: link lines"
  "trio shift clock in the board table|sim/core/include/sim/board_pins.h|{5, 1}, {5, 0}|{5, 2}, {5, 0}|trio board: shift-clock line"
  "duo data pin in the board table|sim/core/include/sim/board_pins.h|kDuo{{6, 4}|kDuo{{6, 3}|duo board: link lines"
  "single board's own row in the board table|sim/core/include/sim/board_pins.h|kSingle = kDuo|kSingle{{6, 4}, {6, 5}, {5, 5}, {5, 4}, PinRef{3, 7}}|single board: link lines")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 label)
  list(GET fields 1 file)
  list(GET fields 2 from)
  list(GET fields 3 to)
  list(GET fields 4 expected)
  # The copies sit first on the include path; quoted includes inside them find their neighbours.
  file(REMOVE_RECURSE ${SCRATCH})
  file(COPY ${SOURCE_DIR}/firmware/board DESTINATION ${SCRATCH}/firmware)
  file(COPY ${SOURCE_DIR}/sim/core/include/sim/board_pins.h DESTINATION ${SCRATCH}/sim/core/include/sim)
  file(READ ${SOURCE_DIR}/${file} text)
  if(from)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${label}: '${from}' is not in ${file}; update this test's cases")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
  endif()
  file(WRITE ${SCRATCH}/${file} "${text}")
  set(flags -std=c++20 -fsyntax-only -I${SCRATCH}/firmware -I${SCRATCH}/sim/core/include)
  foreach(dir IN LISTS includes)
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${CXX} ${flags} ${SOURCE_DIR}/tests/firmware/board/pin_agreement.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  if(NOT expected)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${label}: does not compile:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${label}: compiles; the check missed the change")
    math(EXPR failures "${failures} + 1")
  elseif(NOT errors MATCHES "static assertion failed: ${expected}")
    message(SEND_ERROR "${label}: fails, but not with '${expected}':\n${errors}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${label}: fails to compile: ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the pin agreement check went wrong")
endif()
