# Host tests: every tests/host/*.cpp in one executable, run headless under
# SDL's dummy video driver with software rendering.
if(BUILD_HOST)
  file(GLOB HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host/*.cpp)
  add_executable(host_tests ${HOST_TEST_SOURCES})
  target_link_libraries(host_tests PRIVATE host_lib GTest::gtest GTest::gtest_main)
  target_include_directories(host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(host_tests PRIVATE
      TESTS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
      TESTS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      KNOWN_CART="${KNOWN_CART}"
      KNOWN_CART_SHA1="${KNOWN_CART_SHA1}"
      CORVANTA_PATH="$<TARGET_FILE:corvanta>")
  # The program's own known dumps in the tests: the known test cartridge.
  target_known_roms(host_tests "${KNOWN_CART_SHA1}=Test cartridge")
  find_package(PNG REQUIRED)   # the PNG tests decode with libpng
  target_link_libraries(host_tests PRIVATE PNG::PNG)
  add_dependencies(host_tests cart_known corvanta)
  # The program in a real X window, driven by xdotool.
  add_test(NAME host.window
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/host/window_test.py $<TARGET_FILE:corvanta>
            ${KNOWN_CART} ${PROJECT_SOURCE_DIR}/tests/carts/known_font.inc)
  set_tests_properties(host.window PROPERTIES LABELS unit TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1;CORVANTA_RELEASE_API=https://127.0.0.1:1;CORVANTA_RA_HOST=https://127.0.0.1:1")
  gtest_discover_tests(host_tests
      PROPERTIES LABELS unit
      ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;CORVANTA_RELEASE_API=https://127.0.0.1:1;CORVANTA_RA_HOST=https://127.0.0.1:1"
      DISCOVERY_TIMEOUT 60)
endif()
