// Shared set-up of the host tests: a scratch folder as program and data
// folder, the settings back at their defaults, no cartridge.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/cart.h"
#include "host/host.h"
#include "online/achievements.h"
#include "tests/test_io.h"

// A write that stops after half of the first chunk, as on a full disk.
static inline size_t host_short_write(const void *d, size_t size, size_t n, FILE *f)
{
    return fwrite(d, size, n / 2, f);
}

class HostDir : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/host_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        snprintf(base_dir, sizeof base_dir, "%s/", dir.c_str());
        snprintf(data_dir, sizeof data_dir, "%s/", dir.c_str());
        snprintf(ini_path, sizeof ini_path, "%scorvanta.ini", data_dir);
        config_defaults();
        ach_set_hardcore(cfg.ra_hardcore);   // as the program applies its setting at start
        config_never_write = 0;
        file_write_fn = fwrite;
        file_close_fn = fclose;
        rom_ok = game_started = state = 0;
        pad_override = -1;
        hotkey_override = -1;
        suppress_mask = prev_game_pad = 0;
        osd_text[0] = 0;
    }
    void TearDown() override
    {
        file_write_fn = fwrite;
        file_close_fn = fclose;
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }
    std::string path(const char *name) const { return dir + "/" + name; }
};
