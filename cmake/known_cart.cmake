# The known test cartridge (tests/carts/known.s), assembled with ca65/ld65.
# Its SHA-1 (of PRG+CHR, the digest the loader takes) is worked out at
# configure time so that a test build can list it as a known dump; the
# build assembles it again into ${PROJECT_BINARY_DIR}/carts/known.nes
# (target cart_known). Sets KNOWN_CART and KNOWN_CART_SHA1.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(kc_src ${PROJECT_SOURCE_DIR}/tests/carts)
set(kc_deps ${kc_src}/known.s ${kc_src}/known.cfg ${kc_src}/known_font.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kc_deps})

# known.cfg writes the 16-byte header to known.hdr in the working folder
# and PRG+CHR to the output file.
set(kc_probe ${PROJECT_BINARY_DIR}/known-cart-probe)
file(MAKE_DIRECTORY ${kc_probe})
execute_process(COMMAND ${CA65} -I ${kc_src} -o known.o ${kc_src}/known.s
  COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${kc_probe})
execute_process(COMMAND ${LD65} -C ${kc_src}/known.cfg -o known.body known.o
  COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${kc_probe})
file(SHA1 ${kc_probe}/known.body KNOWN_CART_SHA1)

set(kc_dir ${PROJECT_BINARY_DIR}/carts)
set(KNOWN_CART ${kc_dir}/known.nes)
add_custom_command(
  OUTPUT ${KNOWN_CART}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kc_dir}
  COMMAND ${CA65} -I ${kc_src} -o ${kc_dir}/known.o ${kc_src}/known.s
  COMMAND ${LD65} -C ${kc_src}/known.cfg -o ${kc_dir}/known.body ${kc_dir}/known.o
  COMMAND ${CMAKE_COMMAND} -E cat ${kc_dir}/known.hdr ${kc_dir}/known.body > ${KNOWN_CART}.tmp
  COMMAND ${CMAKE_COMMAND} -E rename ${KNOWN_CART}.tmp ${KNOWN_CART}
  WORKING_DIRECTORY ${kc_dir}
  DEPENDS ${kc_deps}
  COMMENT "Assembling the known test cartridge"
  VERBATIM)
add_custom_target(cart_known ALL DEPENDS ${KNOWN_CART})
