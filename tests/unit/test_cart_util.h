// Helpers of the cartridge tests: generated dumps, files and outside tools.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <vector>
#include "core/cart.h"

typedef std::vector<u8> bytes;

// Byte i is ((i * 167) ^ (i >> 9) ^ seed) & 0xFF; seeds 0x5A (40,960 bytes)
// and 0xC3 (16,384 bytes) are the known dumps of the test build.
static inline bytes cart_pattern(u8 seed, size_t size)
{
    bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = (u8)(((i * 167) ^ (i >> 9) ^ seed) & 0xFF);
    return b;
}

static inline bytes cart_header(u8 b4, u8 b5, u8 b6, u8 b7, u8 b8 = 0, u8 b9 = 0)
{
    bytes h = {'N', 'E', 'S', 0x1A, b4, b5, b6, b7, b8, b9, 0, 0, 0, 0, 0, 0};
    return h;
}

// A file name private to the running test, under the test build folder.
static inline std::string cart_test_path(const std::string &leaf)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(TESTS_BINARY_DIR) + "/cart_files";
    mkdir(dir.c_str(), 0777);
    return dir + "/" + t->test_suite_name() + "." + t->name() + "." + leaf;
}

static inline void cart_write_file(const std::string &path, const bytes &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    ASSERT_EQ(fclose(f), 0);
}

static inline bytes cart_read_file(const std::string &path)
{
    bytes data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back((u8)c);
    fclose(f);
    return data;
}

static inline bool cart_file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static inline bytes cart_concat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
