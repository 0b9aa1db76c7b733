# Compiles the pin agreement check (generated from the image list) against copies of the firmware's
# pin headers and of the board table, each copy with one pin planted, and a board set-up against a
# pin header with one pin moved to another port. Every such change must fail to compile with
# exactly the static assertions expected (naming board, header and line), and the unchanged copies
# must compile.
# usage: cmake -D CXX=... -D SOURCE_DIR=... -D CHECK=pin_agreement.cpp -D INCLUDES=a|b|c
#              -D SCRATCH=dir -P <this file>
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" includes "${INCLUDES}")
set(failures 0)

# planted(<label> <file> <after> <text> <replacement> <compiled> [<static assertion message>...])
#   In a copy of <file> (from the source tree), the first <text> after the first <after> becomes
#   <replacement>; then <compiled> (CHECK: the agreement check, or a header of firmware/) must fail
#   with exactly the messages given, or compile when none are.
function(planted label file after from to compiled)
  set(expected ${ARGN})
  # The copy sits first on the include path; the files it includes are found in the source tree.
  file(REMOVE_RECURSE ${SCRATCH})
  file(READ ${SOURCE_DIR}/${file} text)
  string(FIND "${text}" "${after}" start)
  string(SUBSTRING "${text}" ${start} -1 tail)
  string(FIND "${tail}" "${from}" at)
  if(start EQUAL -1 OR at EQUAL -1)
    message(SEND_ERROR "${label}: '${from}' after '${after}' is not in ${file}; update this test's cases")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" 0 ${start} head)
  string(SUBSTRING "${tail}" 0 ${at} before)
  string(LENGTH "${from}" from_length)
  math(EXPR after_from "${at} + ${from_length}")
  string(SUBSTRING "${tail}" ${after_from} -1 rest)
  file(WRITE ${SCRATCH}/${file} "${head}${before}${to}${rest}")

  set(source ${CHECK})
  if(NOT compiled STREQUAL "CHECK")
    set(source ${SCRATCH}/set_up.cpp)
    file(WRITE ${source} "#include \"${compiled}\"\n")
  endif()
  set(flags -std=c++20 -fsyntax-only -I${SCRATCH}/firmware -I${SCRATCH}/sim/core/include)
  foreach(dir IN LISTS includes)
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${CXX} ${flags} ${source}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  string(REGEX MATCHALL "static assertion failed: [^\n]*" failed "${errors}")
  list(TRANSFORM failed REPLACE "^static assertion failed: " "")
  list(REMOVE_DUPLICATES failed)
  list(SORT failed)
  list(SORT expected)
  if(NOT expected AND NOT status EQUAL 0)
    message(SEND_ERROR "${label}: does not compile:\n${errors}")
  elseif(expected AND status EQUAL 0)
    message(SEND_ERROR "${label}: compiles; the check missed the change")
  elseif(NOT "${failed}" STREQUAL "${expected}")
    list(JOIN expected "\n  " want)
    list(JOIN failed "\n  " got)
    message(SEND_ERROR "${label}: the static assertions that fail are\n  ${got}\nnot\n  ${want}\n${errors}")
  else()
    if(expected)
      list(JOIN failed "; " got)
      message(STATUS "${label}: fails to compile: ${got}")
    else()
      message(STATUS "${label}: compiles")
    endif()
    return()
  endif()
  math(EXPR failures "${failures} + 1")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(trio firmware/board/trio_pins.h)
set(twenty_four firmware/board/twenty_four_channel_pins.h)
set(table sim/core/include/sim/board/board_table.h)
set(trio_says "trio board, board/trio_pins.h")
set(duo_says "duo board, board/twenty_four_channel_pins.h")
set(single_says "single board, board/twenty_four_channel_pins.h")

planted("unchanged" ${trio} "" "" "" CHECK)
planted("unchanged trio set-up" ${trio} "" "" "" board/trio_board.h)
planted("unchanged duo set-up" ${twenty_four} "" "" "" board/duo_board.h)
planted("unchanged single set-up" ${twenty_four} "" "" "" board/single_board.h)

planted("trio data pin in the firmware" ${trio} "" "DataLine = Pin<3, 6>" "DataLine = Pin<3, 5>" CHECK
        "${trio_says}: data line")
planted("trio blank port in the firmware" ${trio} "" "BlankLine = Pin<2, 3>" "BlankLine = Pin<1, 3>" CHECK
        "${trio_says}: blank line")
planted("trio mode pin in the firmware" ${trio} "" "ModeLine = Pin<3, 7>" "ModeLine = Pin<3, 0>" CHECK
        "${trio_says}: mode line")
planted("trio mode line missing from the firmware" ${trio} "" "using ModeLine = Pin<3, 7>;\n" "" CHECK
        "${trio_says}: mode line")
planted("24-channel latch pin in the firmware" ${twenty_four} "" "LatchLine = Pin<5, 5>" "LatchLine = Pin<5, 6>"
        CHECK "${duo_says}: latch line" "${single_says}: latch line")
planted("24-channel mode line in the firmware, which the rows lack" ${twenty_four} ""
        "using BlankLine = Pin<5, 4>;" "using BlankLine = Pin<5, 4>;\nusing ModeLine = Pin<5, 7>;" CHECK
        "${duo_says}: mode line" "${single_says}: mode line")

planted("trio shift clock in the board table" ${table} "{\"trio\"" ".shift_clock = {5, 1}"
        ".shift_clock = {5, 2}" CHECK "${trio_says}: shift-clock line")
planted("trio row without its mode line" ${table} "{\"trio\"" ".mode = PinRef{3, 7}" ".mode = std::nullopt"
        CHECK "${trio_says}: mode line")
planted("duo data pin in the board table" ${table} "{\"duo\"" ".data = {6, 4}" ".data = {6, 3}" CHECK
        "${duo_says}: data line")
planted("single row with a mode line" ${table} "{\"single\"" ".blank = {5, 4}}"
        ".blank = {5, 4}, .mode = PinRef{3, 7}}" CHECK "${single_says}: mode line")
planted("no row for a declared board" ${table} "" "{\"single\"" "{\"solo\"" CHECK
        "single-breath: BOARD single is not a row of the simulator's board table"
        "${single_says}: data line" "${single_says}: shift-clock line" "${single_says}: latch line"
        "${single_says}: blank line" "${single_says}: mode line")

# The board set-up takes each call's port from its pins: pins of two ports in one call fail.
planted("trio data line moved to another port than the mode line" ${trio} "" "DataLine = Pin<3, 6>"
        "DataLine = Pin<2, 6>" board/trio_board.h "pins set up in one call share a port")
planted("24-channel blank line moved to another port than the latch line" ${twenty_four} ""
        "BlankLine = Pin<5, 4>" "BlankLine = Pin<4, 4>" board/duo_board.h
        "pins set up in one call share a port")

file(REMOVE_RECURSE ${SCRATCH})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the pin agreement check went wrong")
endif()
