# The program's command-line self-tests as process tests on the known test
# cartridge, under SDL's dummy drivers. Each also runs against a test-only
# variant of the program with one deliberate fault, where it must fail.
if(BUILD_HOST)
  set(st_cart ${PROJECT_BINARY_DIR}/carts/known.nes)
  set(st_out ${CMAKE_CURRENT_BINARY_DIR}/selftest-out)
  file(MAKE_DIRECTORY ${st_out})
  set(st_run sh ${CMAKE_CURRENT_SOURCE_DIR}/selftest_run.sh)
  # The online services talk only to a closed local port in the tests.
  set(st_online "CORVANTA_RELEASE_API=https://127.0.0.1:1;CORVANTA_RA_HOST=https://127.0.0.1:1")
  set(st_env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=abort_on_error=1;${st_online}")

  # With an X server (xvfb-run, as in CI) every self-test runs a second time
  # through the real window system. The X11, GL and D-Bus libraries keep
  # allocations the leak checker reports, so leak checking stays with the
  # dummy-driver runs.
  find_program(XVFB_RUN xvfb-run)
  set(st_x11_env "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=abort_on_error=1:detect_leaks=0;${st_online}")

  # name | expected exit code | program | checks | arguments
  function(selftest name expect prog)
    cmake_parse_arguments(ST "" "" "CHECKS;ARGS" ${ARGN})
    add_test(NAME selftest.${name}
      COMMAND ${st_run} ${expect} ${ST_CHECKS} -- $<TARGET_FILE:${prog}> ${st_cart}
              ${ST_ARGS})
    set_tests_properties(selftest.${name} PROPERTIES LABELS unit TIMEOUT 300
      ENVIRONMENT "${st_env}")
    if(XVFB_RUN)
      string(REPLACE "${st_out}/" "${st_out}/x11_" x11_checks "${ST_CHECKS}")
      string(REPLACE "${st_out}/" "${st_out}/x11_" x11_args "${ST_ARGS}")
      add_test(NAME selftest.x11.${name}
        COMMAND ${XVFB_RUN} -a ${st_run} ${expect} ${x11_checks} -- $<TARGET_FILE:${prog}>
                ${st_cart} ${x11_args})
      # One at a time: parallel xvfb-run -a can pick the same display.
      set_tests_properties(selftest.x11.${name} PROPERTIES LABELS unit TIMEOUT 300
        ENVIRONMENT "${st_x11_env}" RESOURCE_LOCK xvfb)
    endif()
  endfunction()

  selftest(touch 0 corvanta CHECKS --pattern "touch-test: all passed (0 failures)"
           ARGS --touch-test)
  selftest(trigger 0 corvanta CHECKS --pattern "trigger-test: all passed (0 failures)"
           ARGS --trigger-test)
  # The tests that save and load machine states need the core's save state;
  # until the core defines it, the host links a stand-in that saves nothing.
  file(GLOB st_core ${PROJECT_SOURCE_DIR}/core/*.cpp)
  set(st_have_state 0)
  foreach(f IN LISTS st_core)
    file(STRINGS ${f} hit REGEX "^int nes_state_save\\(")
    if(hit)
      set(st_have_state 1)
    endif()
  endforeach()
  if(st_have_state)
    selftest(chord 0 corvanta CHECKS --pattern "chord-test: all passed (0 failures)"
             ARGS --chord-test)
    selftest(rewind_600 0 corvanta CHECKS --pattern "steps forward again: all matched"
             ARGS --rewind-test 600)
    selftest(run_600 0 corvanta
             CHECKS --pattern "run-ahead determinism OK" --file ${st_out}/selftest.png
             ARGS --selftest 600 ${st_out}/selftest.png)
    selftest(chord_mutated 1 corvanta_mut_chord_rollback
             CHECKS --pattern "chord-test: FAILED" ARGS --chord-test)
    selftest(rewind_mutated 1 corvanta_mut_rewind_apply
             CHECKS --pattern "steps forward again: FAILED" ARGS --rewind-test 600)
  else()
    message(STATUS "self-tests that need the core's save state are not registered yet")
  endif()
  selftest(game_shot 0 corvanta
           CHECKS --pattern "game-shot: wrote" --file ${st_out}/game.png
           ARGS --game-shot ${st_out}/game.png)
  foreach(tab 0 1 2 3 4 5 6)
    selftest(ui_shot_${tab} 0 corvanta
             CHECKS --pattern "ui-shot: wrote" --file ${st_out}/ui_${tab}.png
             ARGS --ui-shot ${st_out}/ui_${tab}.png ${tab})
  endforeach()

  selftest(ui_shot_9 0 corvanta CHECKS --pattern "ui-shot: wrote" --file ${st_out}/ui_9.png
           ARGS --ui-shot ${st_out}/ui_9.png 9)

  # A state file of the wrong size: refused, no picture.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/short.state "not a state")
  selftest(game_shot_bad_state 1 corvanta
           CHECKS --pattern "game-shot: cannot load the state" --no-file ${st_out}/bad.png
           ARGS --game-shot ${st_out}/bad.png 10 --state-load ${CMAKE_CURRENT_BINARY_DIR}/short.state)
  # One frame makes no records: the undo-window check fails, nothing crashes.
  selftest(rewind_1 1 corvanta
           CHECKS --pattern "records made inside the undo window" ARGS --rewind-test 1)

  # The deliberate faults.
  selftest(touch_mutated 1 corvanta_mut_dpad_bound
           CHECKS --pattern "touch-test: FAILED" ARGS --touch-test)
  selftest(trigger_mutated 1 corvanta_mut_trigger_hotkey
           CHECKS --pattern "trigger-test: FAILED" ARGS --trigger-test)
  # The variants are built only for the tests.
  add_custom_target(selftest_variants ALL DEPENDS corvanta_mut_dpad_bound
    corvanta_mut_trigger_hotkey corvanta_mut_chord_rollback corvanta_mut_rewind_apply cart_known)
endif()
