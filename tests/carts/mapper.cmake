add_cart(mmc6_protect CONFIG mmc3_256k.cfg SOURCES mmc6_protect.s)
add_cart(mmc3_modes CONFIG mmc3_256k.cfg SOURCES mmc3_modes.s)
add_cart(mmc1_serial CONFIG mmc1_128k.cfg SOURCES mmc1_serial.s)
add_dependencies(unit_tests cart_mmc6_protect cart_mmc3_modes cart_mmc1_serial)
