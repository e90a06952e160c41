add_cart(state_irq CONFIG mmc3_256k.cfg SOURCES state_irq.s)
add_dependencies(unit_tests cart_state_irq)
