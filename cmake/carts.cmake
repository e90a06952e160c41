# Test cartridges assembled from tests/carts/ with ca65/ld65 at build time.
#   add_cart(NAME CONFIG file.cfg SOURCES a.s [b.s ...])
# builds ${PROJECT_BINARY_DIR}/carts/NAME.nes (with ld65's label file
# NAME.labels beside it) and sets CART_NAME in the caller's scope to its
# path; target cart_NAME builds it.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(CARTS_DIR ${PROJECT_SOURCE_DIR}/tests/carts)
file(GLOB CART_INCLUDES CONFIGURE_DEPENDS ${CARTS_DIR}/*.inc)

function(add_cart name)
  cmake_parse_arguments(C "" "CONFIG" "SOURCES" ${ARGN})
  set(out_dir ${PROJECT_BINARY_DIR}/carts)
  set(objs "")
  foreach(src IN LISTS C_SOURCES)
    get_filename_component(base ${src} NAME_WE)
    set(obj ${out_dir}/${name}_${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${CA65} -g -I ${CARTS_DIR} -o ${obj} ${CARTS_DIR}/${src}
      DEPENDS ${CARTS_DIR}/${src} ${CART_INCLUDES}
      COMMENT "Assembling test cartridge source ${src}"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(nes ${out_dir}/${name}.nes)
  add_custom_command(OUTPUT ${nes}
    COMMAND ${LD65} -C ${CARTS_DIR}/${C_CONFIG} -Ln ${out_dir}/${name}.labels -o ${nes}.tmp ${objs}
    COMMAND ${CMAKE_COMMAND} -E rename ${nes}.tmp ${nes}
    DEPENDS ${objs} ${CARTS_DIR}/${C_CONFIG}
    COMMENT "Linking test cartridge ${name}.nes"
    VERBATIM)
  add_custom_target(cart_${name} ALL DEPENDS ${nes})
  set(CART_${name} ${nes} PARENT_SCOPE)
endfunction()
