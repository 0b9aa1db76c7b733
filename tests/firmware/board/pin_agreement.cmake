# Writes the pin agreement check from the image list (firmware_image() in firmware/images.cmake):
# for each board an image declares (BOARD) and the firmware pin header it names for it (PINS), one
# static_assert per link line that the header's pin is the board table row's, or that both lack
# the line. The check only compiles when they agree, and a failure names the board, the header and
# the line.
#
#   write_pin_agreement(<output .cpp>)

# Each link line: its name in messages | the firmware pin header's type | its chain::Line.
set(pin_agreement_lines
  "data line|DataLine|kData"
  "shift-clock line|ShiftClockLine|kShiftClock"
  "latch line|LatchLine|kLatch"
  "blank line|BlankLine|kBlank"
  "mode line|ModeLine|kMode")

function(write_pin_agreement output)
  set(pairs)  # board|header, once each, in declaration order
  foreach(image IN LISTS FIRMWARE_IMAGES)
    set(header ${${image}_PINS})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/firmware/${header})
      message(FATAL_ERROR "firmware_image(${image}): its pin header firmware/${header} does not exist"
                          " (PINS names it; board/<board>_pins.h unless given)")
    endif()
    set(pair "${${image}_BOARD}|${header}")
    list(APPEND pairs "${pair}")
    list(APPEND "images_of_${pair}" ${image})
  endforeach()
  list(REMOVE_DUPLICATES pairs)

  set(headers)
  set(checks)
  foreach(pair IN LISTS pairs)
    string(REPLACE "|" ";" fields "${pair}")
    list(GET fields 0 board)
    list(GET fields 1 header)
    list(APPEND headers ${header})
    # A pin header board/<name>.h declares its pins in namespace <name> (board/pin.h).
    get_filename_component(pins_namespace ${header} NAME_WE)
    list(JOIN "images_of_${pair}" ", " images)
    string(APPEND checks "\n// The ${board} board, ${header}: ${images}.\n"
      "static_assert(pin_agreement::has_board(\"${board}\"),\n"
      "              \"${images}: BOARD ${board} is not a row of the simulator's board table\");\n")
    foreach(line IN LISTS pin_agreement_lines)
      string(REPLACE "|" ";" line "${line}")
      list(GET line 0 line_name)
      list(GET line 1 line_type)
      list(GET line 2 line_enumerator)
      string(APPEND checks
        "static_assert(pin_agreement::agrees<${pins_namespace}::${line_type}>(\"${board}\", chain::Line::${line_enumerator}),\n"
        "              \"${board} board, ${header}: ${line_name}\");\n")
    endforeach()
  endforeach()

  list(REMOVE_DUPLICATES headers)
  set(includes)
  set(fallbacks)
  foreach(header IN LISTS headers)
    get_filename_component(pins_namespace ${header} NAME_WE)
    string(APPEND includes "#include \"${header}\"\n")
    string(APPEND fallbacks "namespace ${pins_namespace} { using namespace ::pin_agreement::absent; }\n")
  endforeach()

  set(absent)
  foreach(line IN LISTS pin_agreement_lines)
    string(REPLACE "|" ";" line "${line}")
    list(GET line 1 line_type)
    string(APPEND absent "struct ${line_type} {};\n")
  endforeach()
  list(LENGTH pin_agreement_lines line_count)

  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Written by tests/firmware/board/pin_agreement.cmake from the images that firmware/images.cmake
// declares: each board's link lines in the firmware's pin header against the board table.
#include \"pin_agreement.h\"

${includes}
static_assert(chain::kLineCount == ${line_count}, \"pin_agreement.cmake lists every link line\");

// A link line that a pin header lacks: with this namespace nominated in the header's own, a
// qualified name such as <header's namespace>::ModeLine finds the header's declaration when there
// is one, and one of these only when there is none.
namespace pin_agreement::absent {
${absent}}  // namespace pin_agreement::absent
${fallbacks}${checks}")
endfunction()
