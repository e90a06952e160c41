// The program as a process under SDL's dummy drivers (and an X server for
// the first-run window size): the option table, the usage text, exit
// codes, rom.cfg, listings and the data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "host_fixture.h"

namespace {

struct proc_result {
    int code;            // exit code, or 128 + signal
    std::string out;     // standard output and standard error together
    std::string err;     // standard error alone
};

// Runs argv with extra environment entries. When stop_at is given, the
// process gets SIGTERM (which SDL turns into a quit event) once that text
// appears on its standard output.
static proc_result run_prog(const std::vector<std::string> &args,
                            const std::vector<std::string> &env, const char *stop_at = nullptr,
                            const std::vector<std::string> &prefix = {})
{
    proc_result r{-1, "", ""};
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> av;
        for (const std::string &a : prefix)
            av.push_back(strdup(a.c_str()));
        for (const std::string &a : args)
            av.push_back(strdup(a.c_str()));
        av.push_back(nullptr);
        execvp(av[0], av.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    char buf[4096];
    int stopped = 0;
    for (;;) {
        ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        r.out.append(buf, (size_t)n);
        ssize_t m;
        while ((m = read(err_pipe[0], buf, sizeof buf)) > 0)
            r.err.append(buf, (size_t)m);
        if (stop_at && !stopped && r.out.find(stop_at) != std::string::npos) {
            kill(pid, SIGTERM);
            stopped = 1;
        }
    }
    fcntl(err_pipe[0], F_SETFL, 0);
    ssize_t m;
    while ((m = read(err_pipe[0], buf, sizeof buf)) > 0)
        r.err.append(buf, (size_t)m);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

static const char usage[] =
    "usage: corvanta [rom.nes] [--play] [--selftest N out.png] [--ui-shot out.png [tab [frames]]]\n"
    "                   [--game-shot out.png [frames] [--state-load state]] [--rewind-test N] [--list-controllers [out.txt]]\n"
    "                   [--list-modes [out.txt]] [--chord-test] [--trigger-test] [--stats out.txt]\n"
    "                   [--touch] [--touch-test] [--update-check] [--update-test VERSION [args...]]\n"
    "                   [--launcher | --no-launcher]\n"
    "  --update-check: what the Updates tab's check finds. --update-test: the same as if this build were\n"
    "  VERSION, then installs the newest release over this program and starts it with args (scratch folders only)\n"
    "  --launcher / --no-launcher: open this menu / go straight into the game (the Ostrel launcher's options);\n"
    "  with no ROM given, a rom.cfg beside the program can name one\n";

class Process : public HostDir {
protected:
    std::string prog;
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    void SetUp() override
    {
        HostDir::SetUp();
        // A copy of the program in the scratch folder: its folder is the
        // program folder (and the data folder when writable).
        prog = path("corvanta");
        test_write_file(prog, test_read_file(CORVANTA_PATH));
        chmod(prog.c_str(), 0755);
        chmod(dir.c_str(), 0755);
    }
    proc_result run(const std::vector<std::string> &args, const char *stop_at = nullptr)
    {
        std::vector<std::string> a = {prog};
        a.insert(a.end(), args.begin(), args.end());
        return run_prog(a, env, stop_at);
    }
    std::string known_copy(const char *name)
    {
        std::string p = path(name);
        test_write_file(p, test_read_file(KNOWN_CART));
        return p;
    }
};

TEST_F(Process, HelpPrintsTheUsage)
{
    for (const char *opt : {"--help", "-h"}) {
        proc_result r = run({opt});
        EXPECT_EQ(r.code, 0) << opt;
        EXPECT_EQ(r.out, usage) << opt;
    }
    proc_result r = run({"game.nes", "--play", "-h", "--bogus"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");   // the parse ends at -h
    EXPECT_FALSE(file_exists(path("corvanta.ini").c_str()));
}

TEST_F(Process, UnknownOptionsAndValuelessLastOptions)
{
    proc_result r = run({"--bogus", "--save-path", "x", "--list-modes"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "ignoring the unknown option --bogus\n");
    EXPECT_NE(r.out.find("display 0 ("), std::string::npos) << r.out;

    // a value-less last option is unknown, and a normal run starts
    for (const char *opt : {"--selftest", "--stats", "--game-shot", "--rewind-test", "--state-load", "--bios"}) {
        r = run({known_copy("k.nes"), "--play", opt}, "pacing:");
        EXPECT_EQ(r.err, std::string("ignoring the unknown option ") + opt + "\n") << opt;
        EXPECT_NE(r.out.find("ROM: k (Test cartridge)"), std::string::npos) << r.out;
        EXPECT_EQ(r.code, 0) << opt << "\n" << r.out << r.err;
    }
    r = run({"--selftest", "5"}, "pacing:");   // needs both values
    EXPECT_NE(r.err.find("ignoring the unknown option --selftest\n"), std::string::npos) << r.err;
}

TEST_F(Process, ListingsNeverOverwriteADump)
{
    std::string dump = known_copy("game.nes");
    std::string before = test_read_file(dump);
    proc_result r = run({"--list-modes", dump});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(test_read_file(dump), before);
    EXPECT_NE(r.out.find("display 0 ("), std::string::npos);

    r = run({"--list-controllers", "--play"});   // an option is no file name
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "0 input device(s)\n");
    EXPECT_FALSE(file_exists(path("--play").c_str()));

    r = run({"--list-controllers", path("c.txt")});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test_read_file(path("c.txt")), "0 input device(s)\n");
    // a file that cannot be written: the listing goes to standard output
    r = run({"--list-controllers", path("no/such/dir/c.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "0 input device(s)\n");
    EXPECT_EQ(r.err, "could not write " + path("no/such/dir/c.txt") + "\n");
    r = run({"--list-modes", path("m.txt")});
    EXPECT_EQ(test_read_file(path("m.txt")).substr(0, 33), "display 0 (0): desktop 1024x768 @");
    EXPECT_FALSE(file_exists(path("corvanta.ini").c_str()));   // listings write no settings
}

TEST_F(Process, SdlFailureExitsWithOne)
{
    env = {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"};
    proc_result r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.substr(0, 16), "SDL_Init failed:");
}

TEST_F(Process, RomCfgForms)
{
    // two blanks, a quote, the name, a quote and a carriage return; a
    // backslash is an ordinary character of a file name here
    known_copy("games\\corvanta.nes");
    test_write_file(path("rom.cfg"), "  \"games\\corvanta.nes\"\r\nsecond line\n");
    proc_result r = run({}, "pacing:");
    EXPECT_NE(r.out.find("ROM: corvanta (Test cartridge)"), std::string::npos) << r.out;
    EXPECT_EQ(r.code, 0);

    std::string abs = known_copy("absolute.nes");
    test_write_file(path("rom.cfg"), abs + "\n");
    r = run({}, "pacing:");
    EXPECT_NE(r.out.find("ROM: absolute (Test cartridge)"), std::string::npos) << r.out;

    // an empty rom.cfg falls back to the remembered path
    test_write_file(path("rom.cfg"), " \n");
    r = run({}, "pacing:");
    EXPECT_NE(r.out.find("ROM: absolute (Test cartridge)"), std::string::npos) << r.out;

    // a command-line path that is not a dump: no search, nothing else tried
    r = run({path("missing.nes")}, "pacing:");
    EXPECT_EQ(r.out.find("ROM:"), std::string::npos) << r.out;
}

TEST_F(Process, NearbySearchAndTheDataFolderLine)
{
    known_copy("Found.NES");
    proc_result r = run({}, "pacing:");
    EXPECT_NE(r.out.find("found the ROM: " + dir + "/Found.NES"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| data folder: " + dir + "/\n"), std::string::npos) << r.out;
    std::string ini = test_read_file(path("corvanta.ini"));
    EXPECT_NE(ini.find("rom=" + dir + "/Found.NES\n"), std::string::npos);
}

TEST_F(Process, StatsFileGetsThePacingLine)
{
    proc_result r = run({known_copy("k.nes"), "--play", "--stats", path("stats.txt")}, "pacing:");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(test_read_file(path("stats.txt")).substr(0, 68),
              "pacing: timer, display 0 Hz, 1 vblank(s) per frame, run-ahead 2\n");
    // an unwritable statistics file is no error
    r = run({known_copy("k.nes"), "--play", "--stats", path("no/such/dir/s.txt")}, "pacing:");
    EXPECT_EQ(r.code, 0);
}

TEST_F(Process, SelfTestModesWriteNoSettings)
{
    for (const char *opt : {"--chord-test", "--trigger-test", "--touch-test"}) {
        run({known_copy("k.nes"), opt});
        EXPECT_FALSE(file_exists(path("corvanta.ini").c_str())) << opt;
    }
}

TEST_F(Process, ReadOnlyProgramFolderUsesTheUserDataFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    if (system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is missing";
    std::string xdg = path("xdg");
    mkdir(xdg.c_str(), 0777);
    chmod(xdg.c_str(), 0777);
    std::string dump = known_copy("k.nes");
    chmod(dump.c_str(), 0644);
    env.push_back("XDG_DATA_HOME=" + xdg);
    env.push_back("HOME=" + xdg);
    std::vector<std::string> a = {prog, dump};
    proc_result r = run_prog(a, env, "pacing:",
                             {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_NE(r.out.find("| data folder: " + xdg + "/CorvantaPort/Corvanta/\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_TRUE(file_exists((xdg + "/CorvantaPort/Corvanta/corvanta.ini").c_str()));
    EXPECT_FALSE(file_exists(path("corvanta.ini").c_str()));
}

// Starts an X server of the given screen; its display name goes to
// *display. 0 when it could not start.
static pid_t start_xvfb(const std::string &screen, std::string *display)
{
    int p[2];
    if (pipe(p) != 0)
        return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(p[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    close(p[1]);
    std::string num;
    char c;
    while (read(p[0], &c, 1) == 1 && c != '\n')
        num += c;
    close(p[0]);
    if (num.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    *display = ":" + num;
    return pid;
}

TEST_F(Process, FirstRunWindowSizeFollowsTheDesktop)
{
    if (system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb is missing";
    const struct { const char *screen; const char *want; } cases[] = {
        {"1280x720x24", "\nwindow_size=2\n"},
        {"1920x1080x24", "\nwindow_size=3\n"},
        {"3840x2160x24", "\nwindow_size=6\n"},
    };
    for (const auto &c : cases) {
        remove(path("corvanta.ini").c_str());
        std::string display;
        pid_t x = start_xvfb(c.screen, &display);
        ASSERT_NE(x, 0) << c.screen;
        // X11's own libraries (dbus, GL) leave allocations at exit that a
        // sanitizer build would report: leak checks are for the dummy runs.
        std::vector<std::string> e = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                      "DISPLAY=" + display,
                                      "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0"};
        proc_result r = run_prog({prog}, e, "pacing:");
        kill(x, SIGTERM);
        waitpid(x, nullptr, 0);
        std::string ini = test_read_file(path("corvanta.ini"));
        EXPECT_NE(ini.find(c.want), std::string::npos) << c.screen << "\n" << r.out << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // the dummy driver's desktop is 1024x768: floor(768 x 0.8 / 224) = 2
    remove(path("corvanta.ini").c_str());
    run({}, "pacing:");
    EXPECT_NE(test_read_file(path("corvanta.ini")).find("\nwindow_size=2\n"), std::string::npos);
}

}  // namespace
