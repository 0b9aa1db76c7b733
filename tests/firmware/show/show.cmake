# The brightness curve, the effects and the shows of trio-effects and duo-effects, decoded through the
# chain model and checked against a reference built from the effect rules.
set(show_tests_dir ${CMAKE_CURRENT_LIST_DIR})

add_host_test(trio_color2pwm_test ${show_tests_dir}/color2pwm_test.cpp LIBS trio-effects-host show_reference)
add_host_test(trio_effects_test ${show_tests_dir}/effects_test.cpp LIBS trio-effects-host show_reference)
add_host_test(trio_show_test ${show_tests_dir}/trio_show_test.cpp LIBS trio-effects-host show_reference)

add_host_test(duo_color2pwm_test ${show_tests_dir}/color2pwm_test.cpp LIBS duo-effects-host show_reference)
add_host_test(duo_effects_test ${show_tests_dir}/effects_test.cpp LIBS duo-effects-host show_reference)
target_compile_definitions(duo_effects_test PRIVATE DUO_EFFECTS)
add_host_test(duo_show_test ${show_tests_dir}/duo_show_test.cpp LIBS duo-effects-host show_reference)
