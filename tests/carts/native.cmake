# Native-code test cartridges: each is translated into its own lockstep
# executable (one translation per executable: the unit table and the digest
# are constants), and run native against interpreted in CI.
#   native_cart_test(NAME SOURCE MANIFEST [FRAMES n] [UNITS file])
# MANIFEST "" skips the manifest check.
set(NATIVE_TEST_DIR ${PROJECT_SOURCE_DIR}/tests/native)

function(native_lockstep exe cart_name translated frames)
  add_executable(${exe} ${NATIVE_TEST_DIR}/lockstep.cpp)
  target_link_libraries(${exe} PRIVATE ${translated} core)
  add_dependencies(${exe} cart_${cart_name})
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
