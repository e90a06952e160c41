// File and command helpers shared by the test programs.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

// The whole file, or "" when it cannot be opened.
static inline std::string test_read_file(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// A failed open, write or close fails the test.
static inline void test_write_file(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size()) << path;
    ASSERT_EQ(fclose(f), 0) << path;
}

// Everything a shell command prints on its standard output.
static inline std::string test_run_output(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}
