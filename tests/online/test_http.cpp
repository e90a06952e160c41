// The HTTP client against a local HTTPS server.
#include "online/http.h"
#include "server.h"
#include <vector>

// Sends HTTPS requests to one fake server started for the whole suite and compares answers,
// headers, progress calls and error texts. SetUp names the server's CA before each test because
// Failures changes that global setting. get() builds a request around a strdup copy of the URL;
// the test fills in the rest, calls http_request and then frees the URL and, after a success, the
// body.
class Http : public ::testing::Test {
  protected:
    static fake_server srv;
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(srv.start());
        const char *e = nullptr;
        ASSERT_EQ(http_init(&e), 1);
        // Success has to set the message to an empty string; the null from above would fail here.
        EXPECT_STREQ(e, "");
    }
    static void TearDownTestSuite() { srv.stop(); }
    void SetUp() override { http_set_ca_file(srv.ca.c_str()); }

    static http_req get(const std::string &url)
    {
        http_req q = {};
        q.url = strdup(url.c_str());
        q.user_agent = "TestAgent/2";
        q.timeout_ms = 10000;
        return q;
    }
};
fake_server Http::srv;

TEST_F(Http, AnswersWhateverTheirStatus)
{
    // A complete answer counts as success even with status 404 or 500. The redirect row must
    // report the 201 of its target, not the redirect itself.
    struct {
        const char *path;
        int status;
        const char *body;
    } cases[] = {
        {"/status/404", 404, "status 404"},
        {"/status/500", 500, "status 500"},
        {"/status/200", 200, "status 200"},
        {"/empty", 200, ""},
        {"/redirect?to=/status/201", 201, "status 201"},
    };
    for (auto &c : cases) {
        http_req q = get(srv.url(c.path));
        http_resp r;
        EXPECT_EQ(http_request(&q, &r), 1) << c.path << ": " << r.error;
        EXPECT_EQ(r.status, c.status) << c.path;
        // Even an empty answer has a body to free. A NUL follows the r.len bytes and is not
        // counted in them.
        ASSERT_NE(r.body, nullptr) << c.path;
        EXPECT_EQ(std::string(r.body, r.len), c.body) << c.path;
        EXPECT_EQ(r.body[r.len], 0);
        EXPECT_STREQ(r.error, "");
        free(r.body);
        free((void *)q.url);
    }
}

TEST_F(Http, HeadersMethodAndPath)
{
    struct {
        std::string url;
        const char *accept;
        bool post;
        std::vector<std::string> has, lacks;
    } cases[] = {
        {srv.url("/echo?a=1&b=%20x"), nullptr, false,
         {"GET /echo?a=1&b=%20x\n", "User-Agent: TestAgent/2\n"}, {"Accept:", "Content-Type:"}},
        {srv.url("/echo"), "application/vnd.test+json", false,
         {"GET /echo\n", "Accept: application/vnd.test+json\n"}, {"Content-Type:"}},
        {srv.url("/echo"), nullptr, true,
         {"POST /echo\n", "Content-Type: text/x-test\n", "Content-Length: 0\n"}, {"Accept:"}},
        {srv.url(""), nullptr, false, {"GET / "}, {}},
    };
    for (auto &c : cases) {
        http_req q = get(c.url);
        q.accept = c.accept;
        if (c.post) {
            // A body that is empty but not null still makes the request a POST, sent with
            // Content-Length: 0.
            q.body = "";
            q.body_len = 0;
            q.content_type = "text/x-test";
        }
        http_resp r;
        ASSERT_EQ(http_request(&q, &r), 1) << c.url << ": " << r.error;
        std::string got(r.body, r.len);
        // An unknown path answers 404 with a log line naming it.
        if (c.url == srv.url(""))
            got = srv.log();
        for (auto &h : c.has)
            EXPECT_NE(got.find(h), std::string::npos) << c.url << " lacks " << h << " in\n" << got;
        for (auto &h : c.lacks)
            EXPECT_EQ(got.find(h), std::string::npos) << c.url << " has " << h << " in\n" << got;
        free(r.body);
        free((void *)q.url);
    }
}

TEST_F(Http, PostSendsTheBody)
{
    http_req q = get(srv.url("/echo"));
    const char data[] = "r=login&u=a%20b";
    q.body = data;
    q.body_len = strlen(data);
    q.content_type = "application/x-www-form-urlencoded";
    http_resp r;
    ASSERT_EQ(http_request(&q, &r), 1) << r.error;
    std::string got(r.body, r.len);
    // /echo puts the received body at the end of its answer, so the last 15 characters must be the
    // ones sent.
    EXPECT_EQ(got.substr(got.size() - strlen(data)), data);
    free(r.body);
    free((void *)q.url);
}

struct progress_log {
    std::vector<std::pair<size_t, int64_t>> calls;
};

// Matches the client's progress callback; user carries the progress_log, which has to live until
// http_request returns.
static void record(void *user, size_t got, int64_t total)
{
    ((progress_log *)user)->calls.push_back({got, total});
}

TEST_F(Http, ProgressAfterEveryChunk)
{
    // Without Content-Length: total -1, bytes growing to the whole body.
    progress_log lg;
    http_req q = get(srv.url("/chunked"));
    q.progress = record;
    q.user = &lg;
    http_resp r;
    ASSERT_EQ(http_request(&q, &r), 1) << r.error;
    EXPECT_EQ(std::string(r.body, r.len), "one,two,three,four");
    ASSERT_GE(lg.calls.size(), 2u);
    for (size_t i = 0; i < lg.calls.size(); i++) {
        EXPECT_EQ(lg.calls[i].second, -1);
        if (i) {
            // Strictly greater, so no call may come without new bytes.
            EXPECT_GT(lg.calls[i].first, lg.calls[i - 1].first);
        }
    }
    EXPECT_EQ(lg.calls.back().first, 18u);
    free(r.body);
    free((void *)q.url);

    // With Content-Length: the announced total.
    progress_log big;
    q = get(srv.url("/huge"));
    q.progress = record;
    q.user = &big;
    ASSERT_EQ(http_request(&q, &r), 1) << r.error;
    // 3 << 20 is 3145728 bytes. The total must be known from the first call on, and the last call
    // must have reached it.
    EXPECT_EQ(r.len, (size_t)3 << 20);
    ASSERT_FALSE(big.calls.empty());
    EXPECT_EQ(big.calls.front().second, (int64_t)3 << 20);
    EXPECT_EQ(big.calls.back().first, (size_t)3 << 20);
    free(r.body);
    free((void *)q.url);
}

TEST_F(Http, Failures)
{
    std::string long_host = "https://" + std::string(256, 'a') + "/x";
    // One row per kind of failure. The last field separates those where another try may help, such
    // as timeouts and lost connections, from a bad URL or an oversized answer, which would fail
    // again.
    struct {
        std::string url;
        uint32_t timeout;
        size_t max_len;
        const char *ca;  // nullptr: the server's CA; "": none
        const char *prefix;
        int retryable;
    } cases[] = {
        {long_host, 5000, 0, nullptr, "invalid request URL", 0},
        {"ftp://127.0.0.1/x", 5000, 0, nullptr, "invalid request URL", 0},
        {"https://127.0.0.1:1/x", 5000, 0, nullptr,
         "a connection could not be established while connecting (curl error ", 1},
        {srv.url("/echo"), 5000, 0, "", "the TLS connection failed while connecting (curl error ", 1},
        {srv.url("/silent"), 1000, 0, nullptr, "the request timed out while waiting for the response", 1},
        {srv.url("/stall"), 1000, 0, nullptr, "the request timed out while reading the response", 1},
        {srv.url("/huge"), 5000, 1 << 20, nullptr, "the answer is larger than 1048576 bytes", 0},
        {srv.url("/redirect?to=http://127.0.0.1:1/"), 5000, 0, nullptr, "the request failed while", 1},
    };
    for (auto &c : cases) {
        http_set_ca_file(c.ca ? c.ca : srv.ca.c_str());
        // /dev/null reads as an empty CA file, so nothing vouches for the server's certificate and
        // the TLS handshake fails.
        if (c.ca && !*c.ca)
            http_set_ca_file("/dev/null");
        http_req q = get(c.url);
        q.timeout_ms = c.timeout;
        q.max_len = c.max_len;
        http_resp r;
        // Fills r with junk so that the zeros and the null body checked below can only come from
        // http_request itself.
        memset(&r, 0x55, sizeof r);
        EXPECT_EQ(http_request(&q, &r), 0) << c.url;
        EXPECT_EQ(std::string(r.error).rfind(c.prefix, 0), 0u) << c.url << ": " << r.error;
        EXPECT_EQ(r.retryable, c.retryable) << c.url;
        EXPECT_EQ(r.status, 0);
        // Holds also for /stall and /huge, which fail after reading has begun: the partial body is
        // not handed over, so there is nothing to free.
        EXPECT_EQ(r.body, nullptr);
        EXPECT_EQ(r.len, 0u);
        free((void *)q.url);
    }
}
