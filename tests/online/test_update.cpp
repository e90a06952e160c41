// The updater: release check, download, verification, unpacking and install
// against a local HTTPS server, and its scanner and digest as tables.
#include "online/http.h"
#include "online/update.h"
#include "online/update_internal.h"
#include "server.h"
#include <SDL.h>
#include <random>
#include <sys/stat.h>
#include <vector>

// lstat does not follow links, so a symbolic link counts as existing even when its target is
// missing. A stray link left by an unpack is therefore noticed too.
static bool exists(const std::string &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Polls every 10 ms until the state differs from busy, for at most 3000 rounds or about 30
// seconds. On a timeout the busy state itself is returned, so the caller's check of the state
// fails instead of the test hanging.
static update_status wait_done(int busy)
{
    update_status st;
    for (int i = 0; i < 3000; i++) {
        update_poll(&st);
        if (st.state != busy)
            break;
        SDL_Delay(10);
    }
    return st;
}

// Used both as the served file's name and as the asset name in the release. The match is exact:
// CheckOutcomes expects a capital C or an added .sha256 to leave the release without an
// installable package.
static const char *PKG = "corvanta-linux64.tar.gz";

// One server runs for the whole suite, while the program folder is rebuilt for every test. The
// usual path is serve_package, then install, which checks first and then installs, then a look at
// the files in prog. Files put on the server and the updater's settings outlive a test, so a test
// that changes them relies on SetUp or on its own clean-up.
class Update : public ::testing::Test {
  protected:
    static fake_server srv;
    std::string prog;
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(srv.start());
        ASSERT_EQ(http_init(nullptr), 1);
    }
    static void TearDownTestSuite() { srv.stop(); }
    // Also called by hand inside InstallFailuresLeaveTheProgramAlone to start each case afresh. It
    // undoes what earlier tests leave behind: the dead release address and the rename hook are
    // process-wide settings.
    void SetUp() override
    {
        http_set_ca_file(srv.ca.c_str());
        update_set_release_api(srv.url("/api").c_str());
        update_set_rename_hook(nullptr);
        prog = srv.dir + "/prog";
        // The folder is removed first, so a corvanta.old, readme.txt or update folder from an
        // earlier install cannot satisfy or spoil the next test's checks.
        system(("rm -rf '" + prog + "' && mkdir -p '" + prog + "'").c_str());
        test_write_file(prog + "/corvanta", "old program");
        test_write_file(prog + "/corvanta.ini", "user settings");
        test_write_file(prog + "/retroachievements.txt", "player\n");
        update_set_exe((prog + "/corvanta").c_str());
    }

    // The status is written on every call, also for 200, because a 429 or 500 put by an earlier
    // case would otherwise stay in force for the next answer.
    void release(const std::string &json, int status = 200)
    {
        srv.put("api_repos_tovrik_corvanta-recomp_releases_latest", json);
        srv.put("api_repos_tovrik_corvanta-recomp_releases_latest.status", std::to_string(status));
    }

    // The name comes first, so extra must be empty or start with a comma, as in ,"size":3000.
    static std::string asset(const std::string &name, const std::string &extra)
    {
        return "{\"name\":\"" + name + "\"" + extra + "}";
    }

    // The assets text goes between the brackets as it is: empty for a release without files, or
    // objects already joined by commas. The check's message shows the date part of published_at,
    // 2024-05-01.
    static std::string release_json(const std::string &tag, const std::string &assets)
    {
        return "{\"url\":\"x\",\"tag_name\":\"" + tag +
               "\",\"html_url\":\"https://github.com/tovrik/corvanta-recomp/releases/tag/" + tag +
               "\",\"published_at\":\"2024-05-01T12:00:00Z\",\"assets\":[" + assets + "]}";
    }

    // Makes a package from specs, serves it and announces it in a release.
    std::string serve_package(const std::vector<std::string> &specs, const char *digest_mode = "ok",
                              long size_delta = 0)
    {
        // The archive is built right in the served folder. Each spec is a kind letter, a colon, a
        // path and, where needed, = and the content or link target. Specs are put in single quotes
        // for the shell, so a spec must not hold a single quote itself.
        std::string path = srv.dir + "/files/" + PKG;
        std::string cmd = "python3 " MAKE_ARCHIVE " '" + path + "'";
        for (auto &s : specs)
            cmd += " '" + s + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::string data = test_read_file(path);
        // sha256sum prints the digest, then the file name; the first 64 characters are the hex
        // digits.
        std::string hex = test_run_output("sha256sum '" + path + "'").substr(0, 64);
        // Stays empty for a mode that no branch below names, such as "none", and the release then
        // lists no digest at all.
        std::string digest;
        if (!strcmp(digest_mode, "ok"))
            digest = ",\"digest\":\"sha256:" + hex + "\"";
        else if (!strcmp(digest_mode, "upper")) {
            // The value is the same but the letters are capitals. The install is expected to
            // refuse it, so the comparison is with lower-case hex.
            for (auto &c : hex)
                c = (char)toupper(c);
            digest = ",\"digest\":\"sha256:" + hex + "\"";
        } else if (!strcmp(digest_mode, "wrong")) {
            // Changes one digit and keeps the length and alphabet valid, so the refusal has to
            // come from comparing the digests and not from a malformed field.
            hex[10] = hex[10] == '0' ? '1' : '0';
            digest = ",\"digest\":\"sha256:" + hex + "\"";
        } else if (!strcmp(digest_mode, "md5")) {
            digest = ",\"digest\":\"md5:0123\"";
        }
        // size_delta shifts the announced size away from the real one. With 5 the download ends 5
        // bytes short of the announcement; with -5 it runs past it and is cut off as too large.
        std::string extra = ",\"size\":" + std::to_string((long)data.size() + size_delta) +
                            ",\"browser_download_url\":\"" + srv.url(std::string("/files/") + PKG) + "\"" + digest;
        release(release_json("v1.4.0", asset(PKG, extra)));
        return data;
    }

    // State 1 means a check is running. The wait works only if update_check has already set it on
    // return; otherwise the first poll would hand back the previous result.
    update_status check()
    {
        update_check();
        return wait_done(1);
    }

    // Installing needs a finished check with state 3 and can_install 1, so this always checks
    // first and then waits for state 4 to end. EXPECT is used because ASSERT cannot be used in a
    // function that returns a value.
    update_status install()
    {
        update_status st = check();
        EXPECT_EQ(st.state, 3) << st.message;
        EXPECT_EQ(st.can_install, 1) << st.message;
        update_install();
        return wait_done(4);
    }
};
fake_server Update::srv;

TEST_F(Update, CheckOutcomes)
{
    const std::string see = "https://github.com/tovrik/corvanta-recomp/releases/tag/v1.4.0";
    std::string url = ",\"browser_download_url\":\"https://127.0.0.1/x\"";
    // An empty message or a can_install of -1 leaves that field unchecked. States: 2 is nothing
    // newer, 3 a newer release, 6 a failure. The rows assume this build is 1.3.3, so v1.3.3-2 is
    // newer by its revision, while v1.3.3-rc1 counts as equal. A size of 2097152 shows as 2.0 MB,
    // and a missing size as 0.0 MB without blocking the install. The last body is padded with 2
    // MiB of spaces to pass the limit of 1048576 bytes.
    struct {
        std::string body;
        int status;
        int state;
        std::string message;
        int can_install;
    } cases[] = {
        {release_json("v1.3.3", ""), 200, 2, "You have the newest version (1.3.3).", 0},
        {release_json("v1.4.0", asset(PKG, ",\"size\":2097152" + url)), 200, 3,
         "Version 1.4.0 is out (published 2024-05-01). Installing downloads 2.0 MB from GitHub and "
         "replaces this program; settings, saves, the ROM and texture packs stay as they are.", 1},
        {release_json("v1.4.0", asset(PKG, url)), 200, 3,
         "Version 1.4.0 is out (published 2024-05-01). Installing downloads 0.0 MB from GitHub and "
         "replaces this program; settings, saves, the ROM and texture packs stay as they are.", 1},
        {release_json("v1.4.0", asset(std::string(PKG) + ".sha256", url) + "," +
                                    asset("Corvanta-linux64.tar.gz", url) + "," +
                                    "{\"x\":{\"name\":\"" + PKG + "\"}" + url + "}"),
         200, 3,
         "Version 1.4.0 is out (published 2024-05-01), but without a package this program can install "
         "for itself: see " + see, 0},
        // a plain-http package address is not taken
        {release_json("v1.4.0", asset(PKG, ",\"browser_download_url\":\"http://127.0.0.1/x\"")), 200, 3,
         "Version 1.4.0 is out (published 2024-05-01), but without a package this program can install "
         "for itself: see " + see, 0},
        {release_json("nightly", ""), 200, 2, "This build (1.3.3) is newer than the latest release (nightly).", 0},
        {release_json("v1.3.3-2", ""), 200, 3, "", 0},
        {release_json("v1.3.3-rc1", ""), 200, 2, "You have the newest version (1.3.3-rc1).", 0},
        {"{}", 404, 2, "No release has been published yet.", -1},
        {"{}", 429, 6, "GitHub is turning away requests from this network for now; try again later.", -1},
        {"{}", 403, 6, "GitHub is turning away requests from this network for now; try again later.", -1},
        {"{}", 500, 6, "GitHub answered with status 500.", -1},
        {"{\"tag_name\": ", 200, 6, "GitHub's answer could not be read.", -1},
        {"[1,2,3]", 200, 6, "GitHub's answer could not be read.", -1},
        {"{\"tag_name\":\"v9.0\"" + std::string(2 << 20, ' ') + "}", 200, 6,
         "Could not reach GitHub: the answer is larger than 1048576 bytes.", -1},
    };
    for (auto &c : cases) {
        release(c.body, c.status);
        update_status st = check();
        // The body is cut to 200 characters for the failure text because the oversized case is
        // over 2 MiB long.
        EXPECT_EQ(st.state, c.state) << c.body.substr(0, 200);
        if (!c.message.empty()) {
            EXPECT_EQ(std::string(st.message), c.message) << c.body.substr(0, 200);
        }
        if (c.can_install >= 0) {
            EXPECT_EQ(st.can_install, c.can_install) << c.body.substr(0, 200);
        }
    }
    // A refused check leaves the earlier release facts in place.
    release(release_json("v1.4.0", asset(PKG, url)));
    // The result is dropped on purpose: this check only fills in the version, page and can_install
    // that must survive the refused check that follows.
    check();
    release("{}", 429);
    update_status st = check();
    EXPECT_EQ(st.state, 6);
    EXPECT_STREQ(st.version, "1.4.0");
    EXPECT_EQ(std::string(st.page), see);
    EXPECT_EQ(st.can_install, 1);

    // Nothing is expected to listen on port 1, so the connection is refused. SetUp puts the real
    // address back for the next test.
    update_set_release_api("https://127.0.0.1:1");
    st = check();
    EXPECT_EQ(st.state, 6);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message may vary.
    EXPECT_EQ(std::string(st.message).rfind("Could not reach GitHub: a connection could not be established", 0), 0u)
        << st.message;
}

TEST_F(Update, InstallReplacesTheProgramAndKeepsTheUsersFiles)
{
    // An update folder left by an earlier run is emptied and reused.
    system(("mkdir -p '" + prog + "/update/corvanta' && echo stale > '" + prog + "/update/corvanta/stale.txt'").c_str());
    // Besides the new program and a plain file, the package carries files that clash with the
    // user's settings and account file, a subfolder, and its own update folder. The checks below
    // show which of them may reach the program folder.
    serve_package({"d:corvanta", "x:corvanta/corvanta=new program", "f:corvanta/readme.txt=read me",
                   "f:corvanta/corvanta.ini=package settings",
                   "f:corvanta/retroachievements.txt=intruder\ntoken", "f:corvanta/sub/inner.txt=inner",
                   "f:corvanta/update/stale.txt=x"});
    update_status st = install();
    ASSERT_EQ(st.state, 5) << st.message;
    EXPECT_STREQ(st.message,
                 "Version 1.4.0 is installed. Restart now to use it (as with Quit, play since the game last "
                 "saved is not kept), or it starts next time. The previous version is kept as corvanta.old.");
    EXPECT_EQ(test_read_file(prog + "/corvanta"), "new program");
    // The replaced program must survive under the .old name, as the message promises.
    EXPECT_EQ(test_read_file(prog + "/corvanta.old"), "old program");
    EXPECT_EQ(test_read_file(prog + "/readme.txt"), "read me");
    EXPECT_EQ(test_read_file(prog + "/corvanta.ini"), "user settings");
    EXPECT_EQ(test_read_file(prog + "/retroachievements.txt"), "player\n");
    // Files in a subfolder of the package are not installed, neither in a folder of their own nor
    // flattened into the program folder, as the next check shows.
    EXPECT_FALSE(exists(prog + "/sub"));
    EXPECT_FALSE(exists(prog + "/inner.txt"));
    // Covers two sources at once: the leftover from the earlier run and the package's own
    // update/stale.txt.
    EXPECT_FALSE(exists(prog + "/stale.txt"));
    EXPECT_FALSE(exists(prog + "/update"));
    struct stat sb;
    ASSERT_EQ(stat((prog + "/corvanta").c_str(), &sb), 0);
    EXPECT_TRUE(sb.st_mode & S_IXUSR);
    // A second install needs a new check first: state 5 refuses.
    update_install();
    // A single poll without waiting is enough: had the install started, the state would have left
    // 5.
    update_poll(&st);
    EXPECT_EQ(st.state, 5);
}

TEST_F(Update, InstallFailuresLeaveTheProgramAlone)
{
    // A package that would install on its own. The rows reuse it, so each refusal comes from the
    // one thing the row changes: digest, size or an added entry.
    std::vector<std::string> good = {"x:corvanta/corvanta=new program", "f:corvanta/readme.txt=r"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> v = good;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // Target of the row with an absolute path. It lies next to the program folder, so the check
    // after each case shows whether that entry was written there.
    std::string outside = srv.dir + "/escaped.txt";
    // phrase is compared as the start of the reason, since some messages go on with details such
    // as a byte count. The last row makes corvanta itself a link to /tmp and then puts a file
    // below it, which would be written through the link if links were accepted.
    struct {
        std::vector<std::string> specs;
        const char *digest;
        long size_delta;
        const char *phrase;
    } cases[] = {
        {good, "wrong", 0, "the download does not match the checksum GitHub lists for it"},
        {good, "upper", 0, "the download does not match the checksum GitHub lists for it"},
        {good, "none", 0, "the release lists no checksum for the package"},
        {good, "md5", 0, "the release lists no checksum for the package"},
        {good, "ok", 5, "the download was incomplete"},
        {good, "ok", -5, "the download failed: the answer is larger than"},
        {{"f:corvanta/readme.txt=r"}, "ok", 0, "the package holds no corvanta"},
        {with({"f:corvanta/../../escaped.txt=evil"}), "ok", 0, "the package holds an entry that is not allowed"},
        {with({"f:" + outside + "=evil"}), "ok", 0, "the package holds an entry that is not allowed"},
        {with({"l:corvanta/link=/etc/passwd"}), "ok", 0, "the package holds an entry that is not allowed"},
        {with({"h:corvanta/hard=corvanta/readme.txt"}), "ok", 0, "the package holds an entry that is not allowed"},
        {{"l:corvanta=/tmp", "x:corvanta/corvanta=new"}, "ok", 0, "the package holds an entry that is not allowed"},
    };
    for (auto &c : cases) {
        // Gives each case a new program folder, so files from the previous case cannot affect the
        // checks.
        SetUp();
        serve_package(c.specs, c.digest, c.size_delta);
        update_status st = install();
        EXPECT_EQ(st.state, 6) << c.phrase;
        EXPECT_EQ(std::string(st.message).rfind(std::string("Version 1.4.0 was not installed: ") + c.phrase, 0), 0u)
            << st.message;
        EXPECT_EQ(test_read_file(prog + "/corvanta"), "old program") << c.phrase;
        // No corvanta.old means the failure came before the old program was moved aside, or that
        // the move was undone.
        EXPECT_FALSE(exists(prog + "/corvanta.old")) << c.phrase;
        EXPECT_FALSE(exists(prog + "/readme.txt")) << c.phrase;
        EXPECT_FALSE(exists(prog + "/update")) << c.phrase;
        EXPECT_FALSE(exists(outside)) << c.phrase;
    }
    // Not a package at all, and an answer with an error status.
    SetUp();
    // The size and digest announced for these bytes are correct, so the download passes both
    // checks and the failure has to come from the unpacking.
    std::string junk(3000, 'j');
    srv.put(PKG, junk);
    std::string hex = test_run_output("printf '%s' '" + junk + "' | sha256sum").substr(0, 64);
    release(release_json("v1.4.0", asset(PKG, ",\"size\":3000,\"browser_download_url\":\"" +
                                                  srv.url(std::string("/files/") + PKG) +
                                                  "\",\"digest\":\"sha256:" + hex + "\"")));
    update_status st = install();
    EXPECT_EQ(std::string(st.message).rfind("Version 1.4.0 was not installed: the package could not be unpacked", 0), 0u)
        << st.message;
    // The release from above stays in place, so the check inside install still succeeds and only
    // the package download gets the 500.
    srv.put(std::string(PKG) + ".status", "500");
    st = install();
    EXPECT_STREQ(st.message, "Version 1.4.0 was not installed: the download failed (GitHub answered with status 500).");
    // The server is shared by the suite; with this file left behind, later package downloads would
    // be answered with 500 as well.
    remove((srv.dir + "/files/" + PKG + ".status").c_str());
}

// Stands in for rename and fails only for sources under the unpacked program's path. Other moves
// go through, so the old program can still be moved aside and then put back.
static int refuse_new_program(const char *from, const char *to)
{
    if (strstr(from, "/update/corvanta/corvanta"))
        return -1;
    return rename(from, to);
}

TEST_F(Update, FailedSwapPutsTheOldProgramBack)
{
    serve_package({"x:corvanta/corvanta=new program"});
    // Has to come after SetUp, which clears the hook; the next test's SetUp clears it again.
    update_set_rename_hook(refuse_new_program);
    update_status st = install();
    EXPECT_STREQ(st.message, "Version 1.4.0 was not installed: the new program could not be moved into place.");
    EXPECT_EQ(test_read_file(prog + "/corvanta"), "old program");
    EXPECT_FALSE(exists(prog + "/update"));
}

TEST_F(Update, StateGuards)
{
    // install without an installable release does nothing.
    release(release_json("v1.4.0", ""));
    update_status st = check();
    ASSERT_EQ(st.state, 3);
    // The release has no assets, so the state is 3 but nothing can be installed. The poll right
    // after must show the same state and message, which proves that no install was started.
    update_install();
    update_status after;
    update_poll(&after);
    EXPECT_EQ(after.state, 3);
    EXPECT_STREQ(after.message, st.message);
    EXPECT_STREQ(update_edition(), "Linux");
}

// Last: it pretends another version for the rest of the process.
TEST_F(Update, SelfTestInstallsAndRestartsWithTheArguments)
{
    // The new program is a shell script that writes each argument followed by | to a file named
    // after itself. It writes to a temporary name and then renames, so the waiting loop below
    // cannot read a half-written file.
    serve_package({"x:corvanta/corvanta=#!/bin/sh\nfor a in \"$@\"; do printf \"%s|\" \"$a\"; done > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n"});
    // The first entry is the program's name and is not part of the script's output. The space, the
    // quotes and the trailing backslash would be damaged if the arguments were joined into a
    // command line without proper quoting.
    const char *args[] = {"corvanta", "a b", "say \"hi\"", "ends\\", "", "never"};
    // Posing as 1.0 makes v1.4.0 count as newer, whatever the real version is.
    EXPECT_EQ(update_selftest("v1.0", args), 0);
    EXPECT_STREQ(update_version(), "1.0");
    std::string got;
    // The restarted program runs on its own after the self-test has returned, so its output is
    // awaited for up to 500 x 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && !exists(prog + "/corvanta.args"); i++)
        SDL_Delay(10);
    got = test_read_file(prog + "/corvanta.args");
    EXPECT_EQ(got, "a b|say \"hi\"|ends\\|");
    // The check alone returns 0 unless it failed.
    EXPECT_EQ(update_selftest(nullptr, nullptr), 0);
    update_set_release_api("https://127.0.0.1:1");
    EXPECT_EQ(update_selftest(nullptr, nullptr), 1);
}

// ---- scanner and digest

TEST(UpdateScanner, MembersStringsAndVersions)
{
    struct {
        const char *json, *key, *value;
    } members[] = {
        {"{\"a\":\"x\",\"b\":\"y\"}", "b", "y"},
        {" {\t\"a\" : \"x\" }", "a", "x"},
        {"{\"n\":{\"b\":\"inner\"},\"b\":\"outer\"}", "b", "outer"},
        {"{\"n\":[{\"b\":\"inner\"}],\"c\":1}", "b", nullptr},
        {"{\"a\\\"b\":\"esc\"}", "a\\\"b", "esc"},
        {"{\"ab\":\"x\"}", "a", nullptr},
        {"{\"a\":1 \"b\":\"y\"}", "b", nullptr},
        {"[\"a\"]", "a", nullptr},
        {"{\"a", "a", nullptr},
        {"{\"s\":\"}\\\"{\",\"b\":\"ok\"}", "b", "ok"},
        {"{\"a\":\"line\\nnext\\u0041\\u00e9\\/\\\\\"}", "a", "line nextA?/\\"},
        {"{\"a\":\"\\u00", "a", "u00"},
        {"{\"a\":\"\\u00\"}", "a", "?"},
        {"{\"a\":\"open", "a", "open"},
    };
    for (auto &m : members) {
        // The scanner works up to end, one past the last character, and not to a terminating zero.
        // DamagedAnswersStayInBounds relies on this with buffers that have none.
        const char *end = m.json + strlen(m.json);
        const char *v = upd_member(m.json, end, m.key);
        if (!m.value) {
            EXPECT_EQ(v, nullptr) << m.json;
            continue;
        }
        ASSERT_NE(v, nullptr) << m.json;
        char buf[64];
        upd_string_value(v, end, buf, sizeof buf);
        EXPECT_STREQ(buf, m.value) << m.json;
    }
    // Room for three characters and the terminating zero, so "abcdef" is cut to "abc".
    char small[4];
    const char *s = "\"abcdef\"";
    upd_string_value(s, s + strlen(s), small, sizeof small);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(upd_member(nullptr, nullptr, "a"), nullptr);

    // Missing parts count as 0, so V2 is 2.0.0, and a fourth number is ignored. Only a number
    // after the dash is a revision: 1.3.3-2 gives 2, 1.3.3-rc1 gives 0.
    struct {
        const char *text;
        int ok, a, b, c, rev;
    } versions[] = {
        {"v1.3.3", 1, 1, 3, 3, 0}, {"1.4", 1, 1, 4, 0, 0},      {"1.3.3-2", 1, 1, 3, 3, 2},
        {"1.3.3-rc1", 1, 1, 3, 3, 0}, {"1.2.3.4", 1, 1, 2, 3, 0}, {"V2", 1, 2, 0, 0, 0},
        {"1.-4", 1, 1, 0, 0, 4},     {"nightly", 0, 0, 0, 0, 0}, {"v", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
    };
    for (auto &v : versions) {
        // Left unset on purpose of the check: the parser has to fill in all four values even when
        // it returns 0, and the rows for unreadable text expect zeros.
        int n[3], r;
        EXPECT_EQ(upd_parse_version(v.text, n, &r), v.ok) << v.text;
        EXPECT_EQ(n[0], v.a) << v.text;
        EXPECT_EQ(n[1], v.b) << v.text;
        EXPECT_EQ(n[2], v.c) << v.text;
        EXPECT_EQ(r, v.rev) << v.text;
    }
    // Equal number parts are decided by the revision, here 2 against 0. Text without a version
    // ranks below a real one, and two such texts are equal.
    EXPECT_GT(upd_compare_versions("v1.3.3-2", "1.3.3"), 0);
    EXPECT_EQ(upd_compare_versions("1.3.3-rc1", "1.3.3"), 0);
    EXPECT_LT(upd_compare_versions("nightly", "1.3.3"), 0);
    EXPECT_GT(upd_compare_versions("1.0", "dev"), 0);
    EXPECT_EQ(upd_compare_versions("a", "b"), 0);
}

TEST(UpdateScanner, DamagedAnswersStayInBounds)
{
    // Random and cut-down answers, each in a buffer of its exact size, so the
    // sanitizer build catches any read past the end.
    std::string base = "{\"tag_name\":\"v1.4.0\",\"html_url\":\"https://x/\\\"y\",\"assets\":[{\"name\":"
                       "\"corvanta-linux64.tar.gz\",\"size\":12,\"digest\":\"sha256:ab\\u0041\"},{\"n\":[1,{\"a\":\"]\"}]}]}";
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Mostly characters with a meaning in JSON, which break the structure more often than random
    // letters would. The terminating zero is left out below by sizeof alphabet - 1.
    const char alphabet[] = "{}[]\":,\\ u0a9\t\n";
    for (int i = 0; i < 4000; i++) {
        std::string s = base;
        // Every third answer is cut to a random length from 0 up to its full size.
        if (i % 3 == 0)
            s.resize(rng() % (s.size() + 1));
        int flips = 1 + (int)(rng() % 6);
        for (int f = 0; f < flips && !s.empty(); f++)
            s[rng() % s.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        std::vector<char> buf(s.begin(), s.end());
        const char *p = buf.data(), *end = buf.data() + buf.size();
        // data() of an empty vector need not be null, so the empty case is set to null by hand;
        // the lookups below are then skipped.
        if (buf.empty())
            p = end = nullptr;
        char out[16];
        for (const char *key : {"tag_name", "html_url", "assets", "name", "size"}) {
            const char *v = p ? upd_member(p, end, key) : nullptr;
            if (v) {
                EXPECT_LE(v, end);
                upd_string_value(v, end, out, sizeof out);
                EXPECT_LE(upd_skip_value(v, end), end);
                EXPECT_LT(strlen(out), sizeof out);
                // Steps into an array as a walk over the assets would. When the bracket is the
                // last byte, arr + 1 equals end, so skipping in an empty range is covered too.
                const char *arr = v;
                if (arr < end && *arr == '[') {
                    EXPECT_LE(upd_skip_value(arr + 1, end), end);
                }
            }
        }
    }
}

TEST(UpdateDigest, KnownVectorsAndTheSystemTool)
{
    // 64 hex digits and the terminating zero.
    char hex[65];
    upd_sha256_hex("abc", 3, hex);
    EXPECT_STREQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    upd_sha256_hex("", 0, hex);
    EXPECT_STREQ(hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::string million(1000000, 'a');
    upd_sha256_hex(million.data(), million.size(), hex);
    EXPECT_STREQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // SHA-256 works on 64-byte blocks and appends at least 9 bytes: a marker and an 8-byte length.
    // 55 + 9 = 64 still fits one block, while 56 needs a second; 119 and 120 are the same edge one
    // block later.
    for (size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string data;
        for (size_t i = 0; i < n; i++)
            data += (char)('a' + i % 26);
        upd_sha256_hex(data.data(), n, hex);
        // printf '%s' adds no newline, which would change the digest. The data is letters only, so
        // the shell passes it on unchanged.
        std::string tool = test_run_output("printf '%s' '" + data + "' | sha256sum").substr(0, 64);
        EXPECT_EQ(std::string(hex), tool) << n;
    }
}

TEST(UpdateUnpack, DamagedPackagesWriteNothingOutside)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/online-unpack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    std::string pkg = root + "/p.tar.gz";
    ASSERT_EQ(system(("python3 " MAKE_ARCHIVE " '" + pkg + "' 'x:corvanta/corvanta=abc' 'f:corvanta/a/b.txt=hello' "
                      "'f:corvanta/c.txt=" + std::string(300, 'c') + "'").c_str()), 0);
    std::string good = test_read_file(pkg);
    char err[400];
    // The undamaged package is unpacked first, to show that later failures come from the damage.
    // Each unpack gets its own folder, made beforehand.
    std::string dest = root + "/d0";
    mkdir(dest.c_str(), 0755);
    ASSERT_EQ(upd_unpack(good.data(), good.size(), dest.c_str(), err, sizeof err), 1) << err;
    EXPECT_EQ(test_read_file(dest + "/corvanta/a/b.txt"), "hello");
    // From the folder dz the entry ../zip-escape would land directly in root, which is where the
    // check looks for it.
    std::string zip = root + "/p.zip";
    ASSERT_EQ(system(("python3 " MAKE_ARCHIVE " '" + zip + "' 'f:corvanta/corvanta=z' 'f:../zip-escape=e'").c_str()), 0);
    std::string z = test_read_file(zip);
    dest = root + "/dz";
    mkdir(dest.c_str(), 0755);
    EXPECT_EQ(upd_unpack(z.data(), z.size(), dest.c_str(), err, sizeof err), 0);
    EXPECT_FALSE(exists(root + "/zip-escape"));
    std::mt19937 rng(777);
    for (int i = 0; i < 150; i++) {
        std::string s = good;
        int flips = 1 + (int)(rng() % 8);
        for (int f = 0; f < flips; f++)
            s[rng() % s.size()] = (char)rng();
        // Every fifth package is also cut short, to anything from 0 bytes to one less than its
        // size.
        if (i % 5 == 0)
            s.resize(rng() % s.size());
        std::vector<char> buf(s.begin(), s.end());
        dest = root + "/d" + std::to_string(i + 1);
        mkdir(dest.c_str(), 0755);
        // The result is not checked, because a changed byte may or may not make the package
        // unreadable. What must hold either way is that err stays terminated within its 400 bytes.
        upd_unpack(buf.data(), buf.size(), dest.c_str(), err, sizeof err);
        EXPECT_LT(strlen(err), sizeof err);
    }
    std::string listing = test_run_output("cd '" + root + "' && find . -mindepth 1 -maxdepth 1 | sort | tr '\\n' ' '");
    EXPECT_EQ(listing.find("escape"), std::string::npos) << listing;
    system(("rm -rf '" + root + "'").c_str());
}
