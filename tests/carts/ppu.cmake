add_cart(frame_length CONFIG nrom.cfg SOURCES frame_length.s)
add_dependencies(unit_tests cart_frame_length)
add_cart(tile_capture CONFIG nrom.cfg SOURCES tile_capture.s)
add_dependencies(unit_tests cart_tile_capture)
