# Memory budgets of the images: flash and RAM against each image's BUDGET (firmware/images.cmake),
# and the stack high-water mark measured in the board simulator.
find_program(ARM_SIZE arm-none-eabi-size REQUIRED)
set(image_budgets)
foreach(image IN LISTS FIRMWARE_IMAGES)
  list(JOIN ${image}_BUDGET ":" budget)
  list(APPEND image_budgets ${image}:${budget})
endforeach()
add_test(NAME size_budget
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/budget_size_test.py ${ARM_SIZE} ${FIRMWARE_OUTPUT_DIR} ${image_budgets})
add_host_test(stack_budget_test ${CMAKE_CURRENT_LIST_DIR}/budget_stack_test.cpp LIBS sim_core)
