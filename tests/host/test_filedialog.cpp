/*
 * Runs the file dialog code against shell scripts that stand in for zenity and kdialog, so no real
 * picker window opens. Each test gets a scratch folder as its whole PATH, puts a script there
 * under the tool name it needs, and steers it through FAKE_ environment variables. The script's
 * output and exit code come back through file_dialog_open, while its logged arguments are read
 * back with args(). A tool must be made before the dialog call that is meant to find it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "host/filedialog.h"

namespace {

// A fake picker on PATH: logs its arguments one per line, prints
// $FAKE_OUT and exits with $FAKE_RC.
class FileDialog : public ::testing::Test {
protected:
    std::string dir, log, old_path, old_display;
    bool had_display = false;
    void SetUp() override
    {
        char tmpl[] = "/tmp/fdlgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/args.log";
        // Copied into strings because setenv below may invalidate the pointers getenv returned; an
        // unset PATH becomes an empty string, as a string cannot be built from null.
        old_path = getenv("PATH") ? getenv("PATH") : "";
        const char *d = getenv("DISPLAY");
        had_display = d != nullptr;
        if (d) old_display = d;
        setenv("PATH", dir.c_str(), 1);
        setenv("DISPLAY", ":77", 1);
        setenv("FAKE_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        // PATH comes back first: the shell started below needs it to find rm.
        setenv("PATH", old_path.c_str(), 1);
        if (had_display) setenv("DISPLAY", old_display.c_str(), 1);
        else unsetenv("DISPLAY");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // The script uses an absolute interpreter path and shell built-ins, so it runs although PATH
    // holds nothing but the scratch folder. FAKE_OUT is printed once and then FAKE_REPEAT more
    // times, 0 if unset.
    void make_tool(const char *name)
    {
        std::string p = dir + "/" + name;
        std::ofstream f(p);
        f << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
             "printf '%s' \"$FAKE_OUT\"\n"
             "i=0; while [ $i -lt ${FAKE_REPEAT:-0} ]; do printf '%s' \"$FAKE_OUT\"; "
             "i=$((i+1)); done\n"
             "exit ${FAKE_RC:-0}\n";
        f.close();
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    }
    // Gives an empty string if no tool has run, since the log does not exist until the script
    // appends to it.
    std::string args()
    {
        std::ifstream f(log);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(FileDialog, NoToolMeansNoDialog)
{
    EXPECT_EQ(file_dialog_available(), 0);
    char out[64] = "keep";
    EXPECT_EQ(file_dialog_open(NULL, out, sizeof out), 0);
}

TEST_F(FileDialog, NoDisplayMeansNoDialog)
{
    make_tool("zenity");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(file_dialog_available(), 0);
    // With the tool still in place, restoring DISPLAY alone turns the answer to 1, so the 0 above
    // came from the missing display.
    setenv("DISPLAY", ":77", 1);
    EXPECT_EQ(file_dialog_available(), 1);
}

TEST_F(FileDialog, ZenityArgumentsAndOutputRules)
{
    make_tool("zenity");
    ASSERT_EQ(file_dialog_available(), 1);
    struct {
        const char *out;
        const char *rc;
        size_t size;
        // Expected return value; path is compared only when this is 1. A size of 8 holds seven
        // characters and the terminating zero, so 1234567 fits and 12345678 does not.
        int want;
        const char *path;
    } cases[] = {
        {"/home/p\xc3\xa4r/\xd0\xba\xd0\xbe\xd1\x80.nes\n", "0", 2048, 1,
         "/home/p\xc3\xa4r/\xd0\xba\xd0\xbe\xd1\x80.nes"},
        {"/x/game.nes", "0", 2048, 1, "/x/game.nes"},     // no line feed at all
        {"/x/game.nes\n", "1", 2048, 0, NULL},            // exit 1 is a cancel
        {"", "0", 2048, 0, NULL},                          // nothing chosen
        {"/x/a\nb.nes\n", "0", 2048, 0, NULL},            // a line feed inside
        {"/x/a.nes\n\n", "0", 2048, 0, NULL},             // only one is stripped
        {"1234567\n", "0", 8, 1, "1234567"},               // fills the buffer exactly
        {"12345678\n", "0", 8, 0, NULL},                   // one byte too long
        {"12345678", "0", 8, 0, NULL},
    };
    for (auto c : cases) {
        setenv("FAKE_OUT", c.out, 1);
        setenv("FAKE_RC", c.rc, 1);
        char out[2048];
        memset(out, 'Z', sizeof out);
        int got = file_dialog_open(NULL, out, c.size);
        EXPECT_EQ(got, c.want) << c.out;
        if (c.want && got) {
            EXPECT_STREQ(out, c.path);
        }
        // The guard keeps the index inside out: at size 2048 there is no byte after the buffer to
        // check.
        if (c.size < sizeof out) {
            EXPECT_EQ(out[c.size], 'Z') << "wrote past the buffer";
        }
    }
    // The log is appended to, so this holds the arguments of all the runs above. The line feed
    // ending each search text shows that the argument stops there.
    std::string a = args();
    EXPECT_NE(a.find("--file-selection\n"), std::string::npos) << a;
    EXPECT_NE(a.find("--title=Select your own Corvanta (USA) cartridge dump\n"), std::string::npos)
        << a;
    EXPECT_NE(a.find("NES cartridge dump (*.nes) | *.nes\n"), std::string::npos) << a;
    EXPECT_NE(a.find("All files (*.*) | *.*\n"), std::string::npos) << a;
}

TEST_F(FileDialog, KdialogWhenZenityIsMissing)
{
    make_tool("kdialog");
    ASSERT_EQ(file_dialog_available(), 1);
    setenv("FAKE_OUT", "/y/\xe2\x82\xac.nes\n", 1);
    setenv("FAKE_RC", "0", 1);
    char out[256];
    ASSERT_EQ(file_dialog_open(NULL, out, sizeof out), 1);
    EXPECT_STREQ(out, "/y/\xe2\x82\xac.nes");
    std::string a = args();
    EXPECT_NE(a.find("--getopenfilename\n"), std::string::npos) << a;
    EXPECT_NE(a.find("Select your own Corvanta (USA) cartridge dump\n"), std::string::npos) << a;
    // Here both filters share one argument, joined by two semicolons, where zenity gets them as
    // separate ones.
    EXPECT_NE(a.find("NES cartridge dump (*.nes);;All files (*.*)\n"), std::string::npos) << a;
}

TEST_F(FileDialog, LongOutputIsDrainedAndRefused)
{
    make_tool("zenity");
    // 2,000 x 100 bytes: more than a pipe holds.
    setenv("FAKE_OUT", std::string(100, 'a').c_str(), 1);
    setenv("FAKE_REPEAT", "2000", 1);
    setenv("FAKE_RC", "0", 1);
    char out[2048];
    EXPECT_EQ(file_dialog_open(NULL, out, sizeof out), 0);
    // Cleared so that a script run by a later test prints its output once again.
    unsetenv("FAKE_REPEAT");
    // The picker ran (and logged) rather than failing to start.
    EXPECT_NE(args().find("--file-selection"), std::string::npos);
}

}  // namespace
