# The test cartridge: assembled with ca65/ld65. Its SHA-1 (of PRG+CHR, the
# digest the loader takes) is worked out at configure time so that a test
# build can list it as a known dump; the build assembles it again into the
# build tree.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(TESTCART_SRC ${CMAKE_CURRENT_LIST_DIR})
set(TESTCART_DEPS ${TESTCART_SRC}/testcart.s ${TESTCART_SRC}/testcart.cfg ${TESTCART_SRC}/font.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESTCART_DEPS})

set(probe ${CMAKE_BINARY_DIR}/testcart-probe)
file(MAKE_DIRECTORY ${probe})
execute_process(
  COMMAND ${CA65} -I ${TESTCART_SRC} -o testcart.o ${TESTCART_SRC}/testcart.s
  COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${probe})
execute_process(
  COMMAND ${LD65} -C ${TESTCART_SRC}/testcart.cfg -o testcart.body testcart.o
  COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${probe})
file(SHA1 ${probe}/testcart.body TEST_CART_SHA1)

set(TEST_CART ${CMAKE_BINARY_DIR}/tests/carts/testcart.nes)
set(tc_dir ${CMAKE_BINARY_DIR}/tests/carts)
add_custom_command(
  OUTPUT ${TEST_CART}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tc_dir}
  COMMAND ${CA65} -I ${TESTCART_SRC} -o ${tc_dir}/testcart.o ${TESTCART_SRC}/testcart.s
  COMMAND ${LD65} -C ${TESTCART_SRC}/testcart.cfg -o ${tc_dir}/testcart.body ${tc_dir}/testcart.o
  COMMAND ${CMAKE_COMMAND} -E cat ${tc_dir}/testcart.hdr ${tc_dir}/testcart.body > ${TEST_CART}
  WORKING_DIRECTORY ${tc_dir}
  DEPENDS ${TESTCART_DEPS}
  VERBATIM)
add_custom_target(testcart ALL DEPENDS ${TEST_CART})
