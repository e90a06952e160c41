// Cartridge dump loader, digests and battery file.
#pragma once
#include <cstdio>
#include "core/common.h"

struct cart_record {
    u8 *prg;
    u32 prg_size;
    u8 *chr;
    u32 chr_size;
    u8 chr_ram[8192];
    u8 prg_ram[8192];
    u32 mapper_num;
    u32 submapper;
    u8 nes2;
    u8 battery;
    u8 mmc6;
    u8 four_screen;
    u32 mirroring;
    u8 sha1_bin[20];
    char sha1_hex[41];
    u8 md5_bin[16];
    char md5_hex[33];
    u32 crc32;
    char path[1024];
};

// File calls of the battery writer; tests replace them to make a write, the
// close or the rename fail.
struct cart_file_io {
    size_t (*write)(const void *data, size_t size, size_t count, FILE *f);
    int (*close)(FILE *f);
    int (*rename)(const char *from, const char *to);   // UTF-8 paths, replaces `to`
};

// cart.cpp
FILE *nes_fopen(const char *path, const char *mode);
int nes_utf8_to_utf16(const char *text, u16 *out, int capacity);
int cart_load(const char *path);
const char *cart_known_name(void);
int cart_battery_size(void);
int cart_load_battery(const char *path);
int cart_save_battery(const char *path);
void cart_free(void);

extern cart_record cart;
extern cart_file_io cart_io;
// Rows of {sha1 text, edition label}, ended by a row of two NULLs; each
// executable links its own table (generated from KNOWN_DUMPS).
extern const char *const known_roms[][2];
