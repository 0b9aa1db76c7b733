# Soak tests: ten passes of trio-effects and duo-effects and twenty breaths of single-breath in the
# simulator, under the label "soak", each time-boxed.
add_executable(sim_soak_test ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp)
target_link_libraries(sim_soak_test PRIVATE test_support sim_core show_reference)
gtest_discover_tests(sim_soak_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS soak TIMEOUT 600)
