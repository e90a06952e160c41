// Runner services beside the frame loop: nametable text, picture, state, digest.
#pragma once
#include "core/common.h"

u8 ppu_nametable_byte(int table, int offset);   // logical nametable 0-3, byte 0-1023
int runner_write_png(const char *path);
int runner_save_state(const char *path);
int runner_load_state(const char *path);
int runner_print_digest(void);
