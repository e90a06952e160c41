# Remaster tests: every tests/remaster/*.cpp in one executable, linked with
# its own sound-driver signature (remaster/test_sig.cpp) in place of the one
# taken from the translated dump.
file(GLOB REMASTER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/remaster/*.cpp)
add_executable(remaster_tests ${REMASTER_TEST_SOURCES})
target_link_libraries(remaster_tests PRIVATE remaster native_units core GTest::gtest GTest::gtest_main)
target_known_roms(remaster_tests "")
target_include_directories(remaster_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(remaster_tests PRIVATE TESTS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
gtest_discover_tests(remaster_tests
    PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1"
    DISCOVERY_TIMEOUT 60)
