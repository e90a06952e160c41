# Native-code test cartridges: each is translated into its own lockstep
# executable (one translation per executable: the unit table and the digest
# are constants), and run native against interpreted in CI.
#   native_cart_test(NAME SOURCE MANIFEST [FRAMES n] [UNITS file])
# MANIFEST "" skips the manifest check.
set(NATIVE_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/native)

function(native_lockstep exe cart_name translated frames)
  add_executable(${exe} ${NATIVE_TEST_DIR}/lockstep.cpp)
  target_link_libraries(${exe} PRIVATE ${translated} core)
  if(TARGET cart_${cart_name})
    add_dependencies(${exe} cart_${cart_name})
  endif()
endfunction()

function(native_cart_test name source manifest)
  cmake_parse_arguments(NC "" "FRAMES;UNITS" "" ${ARGN})
  if(NOT NC_FRAMES)
    set(NC_FRAMES 600)
  endif()
  set(units_arg "")
  if(NC_UNITS)
    set(units_arg UNITS ${NC_UNITS})
  endif()
  add_cart(${name} CONFIG native.cfg SOURCES ${source})
  set(cart ${CART_${name}})
  set(CART_${name} ${cart} PARENT_SCOPE)
  native_translate(native_${name} ${cart} "${manifest}" OBJECT ${units_arg}
    KNOWN_LABEL "${name}" DEPENDS cart_${name})
  native_lockstep(lockstep_${name} ${name} native_${name} ${NC_FRAMES})
  add_test(NAME native.lockstep.${name}
    COMMAND lockstep_${name} ${cart} --frames ${NC_FRAMES}
            --labels ${PROJECT_BINARY_DIR}/carts/${name}.labels)
  set_tests_properties(native.lockstep.${name} PROPERTIES LABELS native
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1" TIMEOUT 600)
endfunction()

native_cart_test(fill fill.s ${CMAKE_CURRENT_LIST_DIR}/fill.manifest FRAMES 120)
native_cart_test(behave behave.s "" FRAMES 600)
native_cart_test(decode decode.s ${CMAKE_CURRENT_LIST_DIR}/decode.manifest FRAMES 30)

# The headless runner built with the behaviour cartridge's units.
add_executable(nes_headless_behave ${PROJECT_SOURCE_DIR}/tools/nes_headless.cpp
    ${PROJECT_SOURCE_DIR}/tools/runner_extras.cpp)
target_include_directories(nes_headless_behave PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(nes_headless_behave PRIVATE native_behave core)

# Translator and native-mode tests (gtest).
file(GLOB NATIVE_TEST_SOURCES CONFIGURE_DEPENDS ${NATIVE_TEST_DIR}/test_*.cpp)
add_executable(native_tests ${NATIVE_TEST_SOURCES})
target_link_libraries(native_tests PRIVATE native_tr core GTest::gtest GTest::gtest_main)
target_known_roms(native_tests "")
target_compile_definitions(native_tests PRIVATE
    CARTS_BINARY_DIR="${PROJECT_BINARY_DIR}/carts"
    CARTS_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}"
    NATIVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/native"
    NATIVE_TEST_TMP="${CMAKE_CURRENT_BINARY_DIR}/native_tmp"
    TRANSLATOR_PATH="$<TARGET_FILE:native_translate>"
    RUNNER_BEHAVE="$<TARGET_FILE:nes_headless_behave>")
add_dependencies(native_tests cart_behave cart_decode cart_fill cart_scale native_translate nes_headless_behave)
gtest_discover_tests(native_tests
    PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1"
    DISCOVERY_TIMEOUT 60)

# Deliberately broken translations of the behaviour cartridge: each must make
# the lockstep run fail, in the case written for it.
foreach(pair IN ITEMS "branch-cycle:case_branch" "dummy-read:case_dummy_sta"
                      "rom-stop:case_selfswitch" "cli:case_cli"
                      "flags-late:case_rmw_flags" "double-sync:case_plp")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 fault)
  list(GET pair 1 case)
  string(REPLACE "-" "_" id "${fault}")
  native_translate(native_behave_${id} ${CART_behave} "" OBJECT FAULT ${fault}
    KNOWN_LABEL behave DEPENDS cart_behave)
  native_lockstep(lockstep_behave_${id} behave native_behave_${id} 0)
  add_test(NAME native.broken.${fault}
    COMMAND lockstep_behave_${id} ${CART_behave} --frames 120
            --labels ${PROJECT_BINARY_DIR}/carts/behave.labels --expect-case ${case})
  set_tests_properties(native.broken.${fault} PROPERTIES LABELS native
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1" TIMEOUT 600)
endforeach()

# With the player's dump configured: its manifest check over all 25 cells
# and a few thousand frames in lockstep. Without one the tests are skipped.
if(NATIVE_DUMP)
  set(dump_manifest "")
  if(NATIVE_MANIFEST)
    set(dump_manifest "${NATIVE_GAME_MANIFEST}")
  endif()
  native_translate(native_dump "${NATIVE_DUMP}" "${dump_manifest}" OBJECT KNOWN_LABEL "Corvanta"
    KNOWN_ROWS "${KNOWN_DUMPS}")
  native_lockstep(lockstep_dump dump native_dump 0)
  add_test(NAME dump.lockstep COMMAND lockstep_dump ${NATIVE_DUMP} --frames 3000)
  add_test(NAME dump.manifest
    COMMAND native_translate --dump ${NATIVE_DUMP} --out ${CMAKE_CURRENT_BINARY_DIR}/dump_manifest_check
            --units ${NATIVE_UNIT_LIST} --manifest ${NATIVE_GAME_MANIFEST})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/dump_manifest_check)
  set_tests_properties(dump.lockstep dump.manifest PROPERTIES LABELS dump TIMEOUT 1200
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1")
else()
  foreach(t dump.lockstep dump.manifest)
    add_test(NAME ${t} COMMAND ${CMAKE_COMMAND} -E echo "skipped: no dump configured")
    set_tests_properties(${t} PROPERTIES LABELS dump SKIP_REGULAR_EXPRESSION "skipped: no dump configured")
  endforeach()
endif()

# Scale: a cartridge of the game's size (over 24,183 entries in the 25
# cells). Translated and compiled at -O2 on request only
# (cmake --build build --target native_scale); its entry count is tested.
add_cart(scale CONFIG native.cfg SOURCES scale.s)
native_translate(native_scale ${CART_scale} "" OBJECT KNOWN_LABEL scale DEPENDS cart_scale)
set_target_properties(native_scale PROPERTIES EXCLUDE_FROM_ALL ON)

# Dispatch tests over the decoding cartridge's units.
add_executable(native_dispatch_tests ${NATIVE_TEST_DIR}/dispatch/test_dispatch.cpp)
target_link_libraries(native_dispatch_tests PRIVATE native_decode core GTest::gtest GTest::gtest_main)
target_compile_definitions(native_dispatch_tests PRIVATE CARTS_BINARY_DIR="${PROJECT_BINARY_DIR}/carts")
add_dependencies(native_dispatch_tests cart_decode)
gtest_discover_tests(native_dispatch_tests
    PROPERTIES LABELS unit ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1"
    DISCOVERY_TIMEOUT 60)
