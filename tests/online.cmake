# Online services tests: every tests/online/*.cpp in one executable, against
# a local HTTPS server that each test process starts for itself.
if(BUILD_HOST)
  file(GLOB ONLINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/online/*.cpp)
  add_executable(online_tests ${ONLINE_TEST_SOURCES})
  target_link_libraries(online_tests PRIVATE host_lib GTest::gtest GTest::gtest_main)
  target_include_directories(online_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_known_roms(online_tests "${KNOWN_CART_SHA1}=Test cartridge")
  target_compile_definitions(online_tests PRIVATE
      FAKE_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/online/fake_server.py"
      MAKE_ARCHIVE="${CMAKE_CURRENT_SOURCE_DIR}/online/make_archive.py")
  gtest_discover_tests(online_tests
      PROPERTIES LABELS unit
      ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;CORVANTA_RELEASE_API=https://127.0.0.1:1;CORVANTA_RA_HOST=https://127.0.0.1:1"
      DISCOVERY_TIMEOUT 60)
endif()
