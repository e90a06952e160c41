/*
 * Checks that the emulated RAM array takes up exactly 2048 bytes.
 */
#include <gtest/gtest.h>
#include "core/cpu.h"

TEST(Smoke, RamIsTwoKilobytes) { EXPECT_EQ(sizeof ram, 2048u); }
