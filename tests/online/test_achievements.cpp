// The achievements bridge against a local fake of the achievements service,
// and the client's answer parsing with damaged answers.
#include "online/ach_client.h"
#include "online/achievements.h"
#include "online/achievements_internal.h"
#include "online/http.h"
#include "core/cpu.h"
#include "server.h"
#include <SDL.h>
#include <map>
#include <random>
#include <sys/stat.h>

// A token store in memory, switchable off.
static std::map<std::string, std::string> g_tokens;
// Read only by the first callback of mem_store; the other three work on g_tokens whatever its
// value.
static int g_store_on = 1;
// Keeps the bridge's tokens in g_tokens, so a test can plant a token before ach_init or look at
// what was saved afterwards. A return of 1 means success, 0 that the user has no token.
static const ach_token_store mem_store = {
    [] { return g_store_on; },
    [](const char *u, const char *t) {
        g_tokens[u] = t;
        return 1;
    },
    [](const char *u, char *buf, int size) {
        auto it = g_tokens.find(u);
        if (it == g_tokens.end())
            return 0;
        // A token longer than the buffer is cut to size - 1 characters and still reported as
        // found.
        snprintf(buf, (size_t)size, "%s", it->second.c_str());
        return 1;
    },
    [](const char *u) { g_tokens.erase(u); },
};

static bool file_there(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Runs first in its process (the first file of the online tests):
// nothing is sent before http_init.
TEST(HttpNotReady, RefusesBeforeInit)
{
    http_req req = {};
    req.url = "https://127.0.0.1:9/";
    http_resp r;
    EXPECT_EQ(http_request(&req, &r), 0);
    EXPECT_STREQ(r.error, "online features are not available in this build");
    EXPECT_EQ(r.retryable, 0);
    EXPECT_EQ(r.body, nullptr);
}

// Runs early in its process: the answers without any client.
TEST(AchNoClient, AnswersAsIfNothingWereLoaded)
{
    EXPECT_EQ(ach_available(), 1);
    EXPECT_EQ(ach_hardcore(), 1);
    EXPECT_STREQ(ach_status(), "RetroAchievements client is not running");
    EXPECT_EQ(ach_game_progress(nullptr, nullptr, nullptr), 0);
    // Left alone, the three would add up to 21; a sum of 0 shows that the call writes zeros even
    // though it returns 0.
    int a = 7, b = 7, c = 7;
    EXPECT_EQ(ach_game_progress(&a, &b, &c), 0);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(ach_logged_in(), 0);
    EXPECT_STREQ(ach_username(), "");
    EXPECT_EQ(ach_toast(nullptr, 0, nullptr, 0, nullptr), 0);
    // A path with a 1300 character directory name has to be turned down with -1, and the status
    // afterwards shows that no half-started client stays behind.
    std::string dir(1300, 'd');
    EXPECT_EQ(ach_init(("/tmp/" + dir + "/").c_str()), -1);
    EXPECT_STREQ(ach_status(), "RetroAchievements client is not running");
}

// The tests of this suite share one server process, while SetUp resets the client settings, the
// token store, the data directory and the request log before each of them. Network answers take
// effect while the test pumps, so a test starts an action, waits in pump_until and then compares
// status, notices, files and log. TearDown shuts the client down even after a failed assertion.
class Ach : public ::testing::Test {
  protected:
    static fake_server srv;
    std::string data;
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(srv.start());
        ASSERT_EQ(http_init(nullptr), 1);
    }
    static void TearDownTestSuite() { srv.stop(); }
    // TokenLoginAtStart also calls this between its cases, so it has to restore the whole starting
    // state by itself and work when repeated.
    void SetUp() override
    {
        http_set_ca_file(srv.ca.c_str());
        ach_set_service_host(srv.url("").c_str());
        ach_set_token_store(&mem_store);
        g_tokens.clear();
        g_store_on = 1;
        ach_set_hardcore(1);
        data = srv.dir + "/data/";
        system(("rm -rf '" + data + "' && mkdir -p '" + data + "'").c_str());
        // Tests search the log for requests that must or must not be there, and a line from an
        // earlier test would falsify both kinds of search.
        remove((srv.dir + "/log").c_str());
        // Prepared failures must not leak into the next test. The game-<md5> files written by
        // cartridge() stay, which does no harm as they hold the same answer each time.
        system(("rm -f '" + srv.dir + "'/files/ra-fail-*").c_str());
    }
    void TearDown() override { ach_shutdown(); }

    std::string login_file() const { return test_read_file(data + "retroachievements.txt"); }

    // Pumps up to 2000 times with 5 ms between, so it gives up after roughly 10 seconds. The
    // condition is checked after each pump, so at least one pump runs even if it already holds.
    // False means that time ran out.
    template <class F> static bool pump_until(F done)
    {
        for (int i = 0; i < 2000; i++) {
            ach_pump();
            if (done())
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    // Pumps until the notice with this title shows.
    static std::string toast_text(const std::string &title)
    {
        std::string found;
        pump_until([&] {
            char t[96], x[200];
            // Notices take turns, so one with another title is simply waited out. If the wanted
            // title never comes, found stays empty and the caller's comparison fails.
            if (ach_toast(t, sizeof t, x, sizeof x, nullptr) && title == t) {
                found = x;
                return true;
            }
            return false;
        });
        return found;
    }

    // A failed ASSERT leaves only this function, not the calling test, which then goes on without
    // a login.
    void login()
    {
        ASSERT_EQ(ach_init(data.c_str()), 0);
        ach_login("player", "pw");
        ASSERT_TRUE(pump_until([] { return ach_logged_in() == 1; })) << ach_status();
    }

    // A cartridge file whose hash (MD5 of all but the iNES header) the
    // service knows as game 42 when known is set.
    std::string cartridge(const char *name, bool known)
    {
        // The iNES header announces one 16 KB program bank and one 8 KB character bank, which is
        // why 16384 + 8192 bytes follow the 16 header bytes.
        std::string rom = "NES\x1a\x01\x01";
        rom.resize(16, '\0');
        // The offset makes the two variants differ in every byte: the data starts with 1, 8, 15
        // for a known cartridge and with 3, 10, 17 for the other, so their hashes differ too.
        for (int i = 0; i < 16384 + 8192; i++)
            rom += (char)((i * 7 + (known ? 1 : 3)) & 0xFF);
        std::string path = data + name;
        std::ofstream(path, std::ios::binary) << rom;
        std::string md5 = test_run_output("python3 -c \"import hashlib,sys;print(hashlib.md5(open(sys.argv[1],'rb')"
                                     ".read()[16:]).hexdigest())\" '" + path + "'");
        // Cuts off the newline that print adds after the 32 hex digits; otherwise it would become
        // part of the file name below.
        md5.resize(32);
        if (known)
            srv.put("game-" + md5, "42");
        return path;
    }
};
fake_server Ach::srv;

TEST_F(Ach, PasswordLoginKeepsTheTokenOutOfTheFile)
{
    ASSERT_EQ(ach_init(data.c_str()), 0);
    EXPECT_STREQ(ach_status(), "Not logged in");
    ach_login("player", "pw");
    // No pump has run since ach_login, so the status must still show the request as pending.
    EXPECT_STREQ(ach_status(), "Logging in as player...");
    ASSERT_TRUE(pump_until([] { return ach_logged_in() == 1; })) << ach_status();
    EXPECT_STREQ(ach_username(), "player");
    EXPECT_EQ(login_file(), "player\n");
    EXPECT_EQ(g_tokens["player"], "tok123");
    EXPECT_EQ(ach_token_saved(), 1);
    EXPECT_EQ(toast_text("Logged in"), "Player One, 250 points");
    EXPECT_STREQ(ach_status(), "Logged in as Player One (250 points) - no game loaded");
    // The points shown belong to the mode: 250 in hardcore, 40 without it. The status has to
    // follow the switch at once, without a pump.
    ach_set_hardcore(0);
    EXPECT_STREQ(ach_status(), "Logged in as Player One (40 points) - no game loaded");
    EXPECT_NE(srv.log().find("POST /dorequest.php r=login&u=player&p=pw"), std::string::npos) << srv.log();

    // Logging out has to clear both places that remember the player, the file with the name and
    // the store with the token, or the next start could log in again.
    ach_logout();
    EXPECT_EQ(ach_logged_in(), 0);
    EXPECT_FALSE(file_there(data + "retroachievements.txt"));
    EXPECT_EQ(g_tokens.count("player"), 0u);
    EXPECT_EQ(ach_token_saved(), 0);
    EXPECT_STREQ(ach_status(), "Not logged in");
}

TEST_F(Ach, LoginRefusals)
{
    ASSERT_EQ(ach_init(data.c_str()), 0);
    ach_login("player", "");
    EXPECT_STREQ(ach_status(), "Login failed: a user name and password are required");
    ach_login(nullptr, "pw");
    EXPECT_STREQ(ach_status(), "Login failed: a user name and password are required");
    // Both refusals so far are decided locally, so no login request may have reached the service.
    EXPECT_EQ(srv.log().find("r=login"), std::string::npos);
    ach_login("player", "wrong");
    // The status already began with these 12 characters before this login, so the wait alone
    // proves little; the exact text checked next tells the service's refusal from the local one.
    ASSERT_TRUE(pump_until([] { return strncmp(ach_status(), "Login failed", 12) == 0; }));
    EXPECT_STREQ(ach_status(), "Login failed: Invalid user/password combination.");
    EXPECT_EQ(ach_logged_in(), 0);
}

TEST_F(Ach, TokenLoginAtStart)
{
    // A login at start needs a name from the first line plus a token, either from the store or
    // from the second line. CRLF and LF line ends both count. A name without a token, or a token
    // without a name, must send nothing.
    struct {
        const char *file;
        bool stored;
        bool logs_in;
    } cases[] = {
        {"player\r\n", true, true},
        {"player\ntok123\n", false, true},   // an older file with the token in it
        {"player\r\ntok123\r\n", false, true},
        {"player\n", false, false},
        {"\ntok123\n", false, false},
    };
    for (auto &c : cases) {
        // The fixture runs SetUp once per test, not per case, so each case asks for its own clean
        // state and shuts its client down at the end of the loop.
        SetUp();
        std::ofstream(data + "retroachievements.txt", std::ios::binary) << c.file;
        if (c.stored)
            g_tokens["player"] = "tok123";
        ASSERT_EQ(ach_init(data.c_str()), 0);
        bool in = false;
        if (c.logs_in)
            in = pump_until([] { return ach_logged_in() == 1; });
        // There is no event to wait for when nothing should happen, so 40 pumps over about 200 ms
        // give an unwanted login time to show up in the log.
        for (int i = 0; !c.logs_in && i < 40; i++) {
            ach_pump();
            SDL_Delay(5);
        }
        if (!c.logs_in) {
            // nothing was sent
            EXPECT_EQ(srv.log().find("r=login"), std::string::npos) << c.file;
            EXPECT_STREQ(ach_status(), "Not logged in");
        } else {
            EXPECT_TRUE(in) << c.file << ": " << ach_status();
            EXPECT_NE(srv.log().find("r=login&u=player&t=tok123"), std::string::npos) << srv.log();
            // Whatever the file held before, a successful login rewrites it to the bare name and
            // moves the token into the store.
            EXPECT_EQ(login_file(), "player\n") << c.file;
            EXPECT_EQ(g_tokens["player"], "tok123");
        }
        ach_shutdown();
    }
}

// A token the service rejects is of no further use and is deleted with the file. A failed
// connection says nothing about the token, so both have to survive for the next start.
TEST_F(Ach, RejectedTokenDeletesTheLoginButANetworkErrorKeepsIt)
{
    std::ofstream(data + "retroachievements.txt", std::ios::binary) << "player\nexpired\n";
    ASSERT_EQ(ach_init(data.c_str()), 0);
    EXPECT_EQ(ach_token_saved(), 1);
    ASSERT_TRUE(pump_until([] { return strncmp(ach_status(), "Login failed", 12) == 0; }));
    EXPECT_STREQ(ach_status(), "Login failed: The access token has expired.");
    EXPECT_FALSE(file_there(data + "retroachievements.txt"));
    EXPECT_EQ(ach_token_saved(), 0);
    ach_shutdown();

    std::ofstream(data + "retroachievements.txt", std::ios::binary) << "player\n";
    g_tokens["player"] = "tok123";
    // Nothing is expected to listen on port 1, so the connection fails before any answer about the
    // token can exist.
    ach_set_service_host("https://127.0.0.1:1");
    ASSERT_EQ(ach_init(data.c_str()), 0);
    ASSERT_TRUE(pump_until([] { return strncmp(ach_status(), "Login failed", 12) == 0; }));
    // rfind with position 0 can match only at the very start, so this compares a prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(std::string(ach_status()).rfind("Login failed: Could not reach the RetroAchievements server: "
                                              "a connection could not be established", 0), 0u)
        << ach_status();
    EXPECT_EQ(login_file(), "player\n");
    EXPECT_EQ(ach_token_saved(), 1);
}

// With the store off, the login still works and the name is still written, but the token must land
// neither in the file nor in g_tokens.
TEST_F(Ach, WithoutASecretServiceTheTokenLastsTheSession)
{
    g_store_on = 0;
    login();
    EXPECT_EQ(login_file(), "player\n");
    EXPECT_EQ(ach_token_saved(), 0);
    EXPECT_TRUE(g_tokens.empty());
}

TEST_F(Ach, AnswersOfAnOldClientAreDropped)
{
    ASSERT_EQ(ach_init(data.c_str()), 0);
    ach_login("player", "pw");
    // Shuts down with the login request still under way, so that its answer belongs to a client
    // that no longer exists when the next one starts.
    ach_shutdown();
    ASSERT_EQ(ach_init(data.c_str()), 0);
    // The login answer arrives (the service saw the request) but never
    // reaches the new client.
    pump_until([&] { return srv.log().find("r=login") != std::string::npos; });
    // The log shows only that the request arrived, not that the answer is back. Another 60 pumps,
    // about 300 ms, give a late answer the chance to do damage.
    for (int i = 0; i < 60; i++) {
        ach_pump();
        SDL_Delay(5);
    }
    EXPECT_EQ(ach_logged_in(), 0);
    EXPECT_STREQ(ach_status(), "Not logged in");
}

TEST_F(Ach, GameIdentificationUnlockAndHardcore)
{
    std::string path = cartridge("known.nes", true);
    ach_init(data.c_str());
    // Announced before the login: loaded once the login succeeds.
    ach_load_game(path.c_str(), nullptr);
    // Identifying the game needs a login, so the path is only remembered at this point.
    EXPECT_EQ(srv.log().find("r=gameid"), std::string::npos);
    ach_login("player", "pw");
    ASSERT_TRUE(pump_until([] { return ach_game_loaded() == 1; })) << ach_status();
    EXPECT_EQ(toast_text("Test Game"), "0 of 2 achievements unlocked, 0 points");
    int u, t, p;
    EXPECT_EQ(ach_game_progress(&u, &t, &p), 1);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(p, 0);
    EXPECT_STREQ(ach_status(), "Logged in as Player One - Test Game: 0/2 achievements, 0 points");
    std::string log = srv.log();
    // The unlocks are asked for twice, with h=1 for hardcore and h=0 for the other mode.
    for (const char *req : {"r=patch&u=player&t=tok123&g=42", "r=postactivity&u=player&t=tok123&a=3&m=42",
                            "r=unlocks&u=player&t=tok123&g=42&h=1", "r=unlocks&u=player&t=tok123&g=42&h=0"})
        EXPECT_NE(log.find(req), std::string::npos) << req << "\n" << log;

    // $0010 = 5 unlocks "First Step" once the condition was false first.
    ram[0x10] = 0;
    // ach_frame evaluates the conditions against ram as it is at the call, so each value has to be
    // written before the frame that should see it.
    for (int i = 0; i < 3; i++)
        ach_frame();
    ram[0x10] = 5;
    ach_frame();
    EXPECT_EQ(toast_text("Achievement Unlocked"), "First Step (+10)");
    ASSERT_TRUE(pump_until([&] { return srv.log().find("r=awardachievement") != std::string::npos; }));
    EXPECT_NE(srv.log().find("r=awardachievement&u=player&t=tok123&a=101&h=1"), std::string::npos);
    EXPECT_EQ(ach_game_progress(&u, &t, &p), 1);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(p, 10);
    // ram is global and outlives this test; a 5 left here could meet the condition in a later one.
    ram[0x10] = 0;

    // Switching hardcore on while a game runs asks for one reset.
    EXPECT_EQ(ach_take_reset_request(), 0);
    ach_set_hardcore(0);
    EXPECT_EQ(ach_hardcore(), 0);
    EXPECT_EQ(ach_take_reset_request(), 0);
    // Only the change from off to on asks for a reset. Taking the request also clears it, which is
    // why the second call below returns 0.
    ach_set_hardcore(1);
    EXPECT_EQ(ach_take_reset_request(), 1);
    EXPECT_EQ(ach_take_reset_request(), 0);

    // An unlock the service refuses is a server error; one it cannot take
    // now makes the link offline.
    srv.put("ra-fail-awardachievement", "200 {\"Success\":false,\"Error\":\"Achievement not found\"}");
    ram[0x11] = 0;
    ach_frame();
    ram[0x11] = 7;
    ach_frame();
    ASSERT_TRUE(pump_until([] { return strncmp(ach_status(), "Server error", 12) == 0; })) << ach_status();
    EXPECT_STREQ(ach_status(), "Server error: Achievement not found (award_achievement)");
    ram[0x11] = 0;

    // An empty path unloads the game, and this takes effect without a pump.
    ach_load_game("", nullptr);
    EXPECT_EQ(ach_game_loaded(), 0);
}

TEST_F(Ach, UnknownAndUnreadableCartridges)
{
    login();
    std::string other = cartridge("other.nes", false);
    ach_load_game(other.c_str(), "Other");
    // The second argument of ach_load_game is the name shown while the game has no title from the
    // service yet.
    EXPECT_STREQ(ach_status(), "Logged in as Player One (250 points) - identifying Other...");
    EXPECT_EQ(toast_text("RetroAchievements"), "this ROM is not in the database");
    EXPECT_STREQ(ach_status(), "Logged in as Player One (250 points) - this ROM is not in the RetroAchievements database");
    // Without a name the last part of the path is shown, and a backslash separates parts just like
    // a slash: "sub\missing.nes" becomes "missing.nes".
    ach_load_game((data + "sub\\missing.nes").c_str(), nullptr);
    EXPECT_STREQ(ach_status(), "Logged in as Player One (250 points) - could not read missing.nes");
    // The JSON breaks off in the middle, so the game is identified but its achievement set cannot
    // be parsed.
    srv.put("ra-fail-patch", "200 {\"Success\":true,\"PatchData\":");
    std::string path = cartridge("known.nes", true);
    ach_load_game(path.c_str(), nullptr);
    ASSERT_TRUE(pump_until([] { return strstr(ach_status(), "could not load") != nullptr; })) << ach_status();
    EXPECT_EQ(std::string(ach_status()).rfind(
                  "Logged in as Player One (250 points) - could not load the achievement set: ", 0), 0u)
        << ach_status();
}

// A 503 may pass, so the unlock is kept for later and the status says Offline. A refusal inside a
// 200 answer, as in the test above, is a server error instead.
TEST_F(Ach, OfflineWhenTheServiceCannotTakeAnUnlock)
{
    std::string path = cartridge("known.nes", true);
    login();
    ach_load_game(path.c_str(), nullptr);
    ASSERT_TRUE(pump_until([] { return ach_game_loaded() == 1; }));
    srv.put("ra-fail-awardachievement", "503 busy");
    ram[0x10] = 0;
    ach_frame();
    ram[0x10] = 5;
    ach_frame();
    ASSERT_TRUE(pump_until([] { return strncmp(ach_status(), "Offline", 7) == 0; })) << ach_status();
    EXPECT_STREQ(ach_status(), "Offline: unlocks will be sent when the connection returns");
    ram[0x10] = 0;
}

// ---- damaged answers straight into the client, without a network

static std::string g_answer_for_login, g_answer_for_gameid, g_answer_for_patch, g_answer_for_unlocks;
// Applies to every answer of answer_now, whichever body it carries.
static int g_answer_status = 200;

// Calls back before it returns, so a login or game load begun by the test has run to its end by
// the time the rac_begin_ call returns, and the result can be read at once. A request matching
// none of the four prefixes gets a bare success.
static void answer_now(const rac_server_request *req, rac_server_callback cb, void *data, rac_client *)
{
    std::string post = req->post_data ? req->post_data : "";
    std::string body = "{\"Success\":true}";
    if (post.rfind("r=login", 0) == 0) body = g_answer_for_login;
    else if (post.rfind("r=gameid", 0) == 0) body = g_answer_for_gameid;
    else if (post.rfind("r=patch", 0) == 0) body = g_answer_for_patch;
    else if (post.rfind("r=unlocks", 0) == 0) body = g_answer_for_unlocks;
    // The body in a buffer of its exact size, without a NUL after it.
    std::vector<char> exact(body.begin(), body.end());
    // The response only points into exact, which is gone when this function returns, so it is
    // valid just for the callback.
    rac_server_response r = {exact.data(), exact.size(), g_answer_status};
    cb(&r, data);
}

// Reports all n bytes as read and zero, so conditions can be evaluated without a running console.
static uint32_t no_memory(uint32_t, uint8_t *buf, uint32_t n, rac_client *)
{
    memset(buf, 0, n);
    return n;
}

TEST(AchClient, DamagedAnswersAreRefusedCleanly)
{
    const std::string login = "{\"Success\":true,\"User\":\"player\",\"Token\":\"tok\",\"Score\":5,\"DisplayName\":\"P\"}";
    const std::string gameid = "{\"Success\":true,\"GameID\":42}";
    const std::string patch =
        "{\"Success\":true,\"PatchData\":{\"ID\":42,\"Title\":\"T\",\"ConsoleID\":7,\"ImageIcon\":\"/x.png\","
        "\"Achievements\":[{\"ID\":1,\"MemAddr\":\"0xH0010=5_0xX0020>d0xX0020\",\"Title\":\"A\",\"Description\":\"d\","
        "\"Points\":5,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"1\",\"Flags\":3}],"
        "\"Leaderboards\":[{\"ID\":9,\"Mem\":\"STA:0xH0010=1::CAN:0=1::SUB:0xH0010=2::VAL:0xH0011\","
        "\"Format\":\"VALUE\",\"Title\":\"L\",\"Description\":\"d\"}]}}";
    const std::string unlocks = "{\"Success\":true,\"UserUnlocks\":[1,2,3]}";
    uint8_t rom[64];
    for (int i = 0; i < 64; i++)
        rom[i] = (uint8_t)i;
    // The fixed seed gives the same numbers in each run, so a failing round can be repeated.
    std::mt19937 rng(4242);
    // Mostly characters that JSON and the condition strings themselves use, so that the damage
    // often changes the structure and not just a text.
    const char alphabet[] = "{}[]\":,\\ 0123456789abcdefxH_=.-";
    int logged = 0, loaded = 0;
    for (int i = 0; i < 1500; i++) {
        std::string *target[] = {&g_answer_for_login, &g_answer_for_gameid, &g_answer_for_patch, &g_answer_for_unlocks};
        g_answer_for_login = login;
        g_answer_for_gameid = gameid;
        g_answer_for_patch = patch;
        g_answer_for_unlocks = unlocks;
        // Rounds 0, 17, 34 and so on, 89 of the 1500, also carry an error status.
        g_answer_status = i % 17 == 0 ? 500 : 200;
        std::string &s = *target[rng() % 4];
        // Every fourth round cuts the text first, to anything from nothing up to its full length.
        if (i % 4 == 0)
            s.resize(rng() % (s.size() + 1));
        // Overwrites one to five characters. An empty string is skipped, since there is no
        // position to pick and a remainder by 0 is undefined.
        for (int f = 0, n = 1 + (int)(rng() % 5); f < n && !s.empty(); f++)
            s[rng() % s.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        rac_client *c = rac_create(no_memory, answer_now);
        ASSERT_NE(c, nullptr);
        // Starts as something other than RAC_OK, so a callback that never runs counts as a
        // failure.
        int result = 1;
        rac_begin_login_with_password(c, "player", "pw",
                                      [](int r, const char *, rac_client *, void *ud) { *(int *)ud = r; }, &result);
        if (result == RAC_OK && rac_get_user_info(c)) {
            logged++;
            // Without this the RAC_OK of the login would pass for a successful load.
            result = 1;
            rac_begin_identify_and_load_game(c, 7, "x.nes", rom, sizeof rom,
                                             [](int r, const char *, rac_client *, void *ud) { *(int *)ud = r; },
                                             &result);
            if (result == RAC_OK) {
                loaded++;
                // Damaged conditions that were still accepted have to survive being evaluated, not
                // just parsed.
                for (int f = 0; f < 3; f++)
                    rac_do_frame(c);
                rac_game_summary sum;
                rac_get_user_game_summary(c, &sum);
                // The undamaged unlocks name 1, 2 and 3 while the set holds only achievement 1, so
                // ids unknown to the set must not be counted.
                EXPECT_LE(sum.num_unlocked_achievements, sum.num_core_achievements);
            }
        }
        rac_destroy(c);
    }
    // Most damaged answers are refused, and undamaged parts still load.
    EXPECT_GT(logged, 100);
    EXPECT_GT(loaded, 10);
}

// ---- notices, on a clock the test sets (1000 counts per second)

static uint64_t g_now;
static uint64_t test_clock(void) { return g_now; }

// Joins title and text as "title|text", or returns an empty string when no notice shows; age is
// then left as it was.
static std::string showing(double *age = nullptr)
{
    char t[96], x[200];
    if (!ach_toast(t, sizeof t, x, sizeof x, age))
        return "";
    return std::string(t) + "|" + x;
}

TEST(AchNotices, OneAtATimeForFourAndAHalfSeconds)
{
    // At 1000 counts per second g_now is in milliseconds, and time moves only where the test adds
    // to it.
    ach_set_clock(test_clock, 1000);
    g_now = 1000;
    ach_pump();
    EXPECT_EQ(showing(), "");
    ach_push_notice("A", "first");
    ach_push_notice("B", "second");
    EXPECT_EQ(showing(), "");   // from the next pump on
    ach_pump();
    double age = -1;
    EXPECT_EQ(showing(&age), "A|first");
    EXPECT_DOUBLE_EQ(age, 0.0);
    g_now += 4499;
    ach_pump();
    EXPECT_EQ(showing(&age), "A|first");
    EXPECT_NEAR(age, 4.499, 1e-9);
    // Reaches 4500 ms exactly: the first notice must go at that moment, not one count later, and
    // the second starts at age 0 in the same pump.
    g_now += 1;
    ach_pump();
    EXPECT_EQ(showing(&age), "B|second");
    EXPECT_DOUBLE_EQ(age, 0.0);
    // Null buffers of size 0 are allowed and just ask whether a notice is showing.
    EXPECT_EQ(ach_toast(nullptr, 0, nullptr, 0, nullptr), 1);
    g_now += 4500;
    ach_pump();
    EXPECT_EQ(showing(), "");
    ach_pump();
    EXPECT_EQ(showing(), "");

    // A 17th notice while 16 wait drops the oldest; the new head gets its
    // own full time from the next pump.
    for (int i = 0; i < 16; i++)
        ach_push_notice("N", std::to_string(i).c_str());
    ach_pump();
    EXPECT_EQ(showing(), "N|0");
    g_now += 3000;
    // Drops "N|0" although it is on display, so nothing shows until the next pump brings up "N|1".
    ach_push_notice("N", "16");
    EXPECT_EQ(showing(), "");
    ach_pump();
    EXPECT_EQ(showing(), "N|1");
    // "N|1" must still show 4499 ms after its own start; counted from the start of "N|0" it would
    // be 7499 ms and long over.
    g_now += 4499;
    ach_pump();
    EXPECT_EQ(showing(), "N|1");
    // Each pump advances by one notice at most, and its time starts at that pump, so steps of 4500
    // ms show 2 to 16 in order with none skipped.
    for (int i = 2; i <= 16; i++) {
        g_now += 4500;
        ach_pump();
        EXPECT_EQ(showing(), "N|" + std::to_string(i));
    }
    g_now += 4500;
    ach_pump();
    EXPECT_EQ(showing(), "");
    // Takes the test clock out again, as g_now stands still after this test and notices timed by
    // it would never expire.
    ach_set_clock(nullptr, 0);
}
