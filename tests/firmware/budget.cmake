# Memory budgets of the images: flash and RAM against firmware/size_budget.txt, and the stack
# high-water mark measured in the board simulator.
find_program(ARM_SIZE arm-none-eabi-size REQUIRED)
add_test(NAME size_budget
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/budget_size_test.py ${ARM_SIZE}
          ${CMAKE_SOURCE_DIR}/firmware/size_budget.txt ${FIRMWARE_OUTPUT_DIR} ${FIRMWARE_IMAGES})
add_host_test(stack_budget_test ${CMAKE_CURRENT_LIST_DIR}/budget_stack_test.cpp LIBS sim_core)
