// HTTP client on libcurl. Each call owns its own easy handle, so requests
// may run on several threads at once; the only shared state is the ready
// flag and the CA file setting, both written before any worker starts.
//
// Settings: CORVANTA_CA_FILE names a PEM bundle of trusted certificates in
// place of the system's (read once by http_init).
#include "online/http.h"
#include <curl/curl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Sends one blocking request through libcurl and gathers the answer in a growing heap buffer.
// http_init must succeed first, since http_request refuses to run until g_ready is set. perform
// checks the URL, sets up the handle and gives libcurl callbacks that share one transfer record on
// its stack: on_header and on_body note what arrived, on_xfer watches for silence. A callback can
// only stop the transfer, so it leaves a flag in the record, and perform turns flags and curl code
// into one error text. On success the caller must free resp->body.
static int g_ready;
static char g_ca_file[1024];

void http_set_ca_file(const char *path)
{
    snprintf(g_ca_file, sizeof g_ca_file, "%s", path ? path : "");
}

int http_init(const char **error)
{
    if (error)
        *error = "";
    if (!g_ready) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            if (error)
                *error = "the network library could not be started";
            return 0;
        }
        const char *ca = getenv("CORVANTA_CA_FILE");
        if (ca && *ca && !g_ca_file[0])
            http_set_ca_file(ca);
        g_ready = 1;
    }
    return 1;
}

// Each failure inside perform ends here. Freeing the partial body means a failed request leaves
// body NULL and the caller nothing to free.
static void fail(http_resp *resp, int retryable, const char *text)
{
    free(resp->body);
    resp->body = nullptr;
    resp->len = 0;
    resp->status = 0;
    resp->retryable = retryable;
    snprintf(resp->error, sizeof resp->error, "%s", text);
}

// perform fills this by position, so a field added or moved here needs the same change in its
// initialiser.
struct transfer {
    const http_req *req;
    http_resp *resp;
    size_t limit;
    int64_t total;
    int got_header;
    int too_large;
    int no_memory;
    int seen_body;
    CURL *curl;
    curl_off_t moved;      // bytes sent plus received at the last change
    uint64_t moved_at;     // milliseconds of that change
    int stalled;
};

static uint64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// Ends a transfer that moved no byte for the time-out (after connecting).
static int on_xfer(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    transfer *t = (transfer *)user;
    (void)dltotal;
    (void)ultotal;
    uint64_t now = now_ms();
    // The first call only starts the clock, as moved_at is still 0. Any change of the sum counts
    // as movement, even a drop.
    if (dlnow + ulnow != t->moved || t->moved_at == 0) {
        t->moved = dlnow + ulnow;
        t->moved_at = now;
        return 0;
    }
    // With timeout_ms 20000 and the last movement at 5000, a call at 25000 passes and one at 25001
    // stops. Non-zero makes curl abort; stalled lets perform report a time-out instead of a
    // callback abort.
    if (now - t->moved_at > t->req->timeout_ms) {
        t->stalled = 1;
        return 1;
    }
    return 0;
}

static size_t on_header(char *data, size_t size, size_t n, void *user)
{
    transfer *t = (transfer *)user;
    // Only the arrival matters, for the error text in perform. Returning less than the full size
    // would end the transfer.
    t->got_header = 1;
    (void)data;
    return size * n;
}

// One chunk of the body: grows the buffer by exactly that chunk.
static size_t on_body(char *data, size_t size, size_t n, void *user)
{
    transfer *t = (transfer *)user;
    size_t add = size * n;
    http_resp *r = t->resp;
    if (!t->seen_body) {
        // The announced length of the final answer is known by its first chunk.
        curl_off_t cl = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) == CURLE_OK && cl >= 0)
            t->total = (int64_t)cl;
        t->seen_body = 1;
    }
    // Written as a subtraction so the sum can't overflow: with limit 1000, 900 bytes held and 200
    // arriving, 900 > 800 refuses the chunk. Returning 0 makes curl stop with a write error, which
    // perform explains from too_large.
    if (add > t->limit || r->len > t->limit - add) {
        t->too_large = 1;
        return 0;
    }
    // The result goes into its own variable because a failed realloc leaves the old block alive;
    // r->body still owns it and fail frees it. The extra byte is for the NUL.
    char *grown = (char *)realloc(r->body, r->len + add + 1);
    if (!grown) {
        t->no_memory = 1;
        return 0;
    }
    r->body = grown;
    memcpy(r->body + r->len, data, add);
    r->len += add;
    r->body[r->len] = 0;
    if (t->req->progress)
        t->req->progress(t->req->user, r->len, t->total);
    return add;
}

static const char *reason_of(CURLcode c)
{
    switch (c) {
    case CURLE_OPERATION_TIMEDOUT: return "the request timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "the server name could not be resolved";
    case CURLE_COULDNT_CONNECT: return "a connection could not be established";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return "the connection was reset";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return "the TLS connection failed";
    default: return "the request failed";
    }
}

// Host part of an http(s) URL must be 1 to 255 characters.
static int url_ok(const char *url, int *https)
{
    const char *rest;
    if (strncmp(url, "https://", 8) == 0) {
        *https = 1;
        rest = url + 8;
    } else if (strncmp(url, "http://", 7) == 0) {
        *https = 0;
        rest = url + 7;
    } else {
        return 0;
    }
    // Traced on u:p@host:80/x after the scheme: the part before the slash has 11 characters,
    // dropping u:p@ leaves 7, and the colon cuts that to a name of 4.
    size_t host = strcspn(rest, "/?#");
    const char *at = (const char *)memchr(rest, '@', host);
    if (at) {
        host -= (size_t)(at + 1 - rest);
        rest = at + 1;
    }
    size_t name = host;
    // A bracketed IPv6 literal holds colons itself, so the search for a port colon must not run on
    // it; name counts both brackets.
    if (rest[0] == '[') {
        const char *close = (const char *)memchr(rest, ']', host);
        if (!close)
            return 0;
        name = (size_t)(close + 1 - rest);
    } else {
        const char *colon = (const char *)memchr(rest, ':', host);
        if (colon)
            name = (size_t)(colon - rest);
    }
    if (name < 1 || name > 255)
        return 0;
    for (const char *p = url; *p; p++)
        if ((unsigned char)*p <= ' ' || *p == 0x7f)
            return 0;
    return 1;
}

static int perform(const http_req *req, http_resp *resp)
{
    int https = 0;
    if (!req->url || !url_ok(req->url, &https)) {
        fail(resp, 0, "invalid request URL");
        return 0;
    }
    CURL *c = curl_easy_init();
    if (!c) {
        fail(resp, 0, "out of memory");
        return 0;
    }
    transfer t = {req, resp, req->max_len ? req->max_len : HTTP_MAX_BODY, -1, 0, 0, 0, 0, c, 0, 0, 0};
    curl_slist *headers = nullptr;
    char line[512];
    int ok = 1;
    if (req->body) {
        snprintf(line, sizeof line, "Content-Type: %s", req->content_type ? req->content_type : "");
        curl_slist *h = curl_slist_append(headers, line);
        ok &= h != nullptr;
        if (h) headers = h;
    }
    if (req->accept) {
        snprintf(line, sizeof line, "Accept: %s", req->accept);
        curl_slist *h = curl_slist_append(headers, line);
        ok &= h != nullptr;
        if (h) headers = h;
    } else {
        // curl sends "Accept: */*" by default; send none.
        curl_slist *h = curl_slist_append(headers, "Accept:");
        ok &= h != nullptr;
        if (h) headers = h;
    }
    if (!req->body) {
        curl_slist *h = curl_slist_append(headers, "Expect:");
        if (h) headers = h;
    }
    if (!ok) {
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        fail(resp, 0, "out of memory");
        return 0;
    }
    curl_easy_setopt(c, CURLOPT_URL, req->url);
    curl_easy_setopt(c, CURLOPT_USERAGENT, req->user_agent ? req->user_agent : "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // Requests may run on worker threads, where curl must not use signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, (long)req->timeout_ms);
    // curl calls on_xfer only while progress reporting is on; without this the silence limit would
    // never fire.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_xfer);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed (release downloads are redirected), to https only
    // when the request itself was https.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (g_ca_file[0])
        curl_easy_setopt(c, CURLOPT_CAINFO, g_ca_file);
    // Refuses early when the announced length is over the limit; on_body covers answers that
    // announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)t.limit);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (req->body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl doesn't copy these bytes, so req->body must stay valid until curl_easy_perform
        // returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req->body_len ? req->body : "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)req->body_len);
    }
    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.stalled)
        rc = CURLE_OPERATION_TIMEDOUT;
    // A 404 or 500 still counts as success here, so callers must check status themselves.
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        resp->status = (int)status;
    }
    int result = 1;
    // The flags come before rc because a chunk refused by on_body shows up in rc as a write error,
    // which reason_of would call just a failed request.
    if (t.no_memory) {
        fail(resp, 0, "out of memory");
        result = 0;
    } else if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        char text[200];
        snprintf(text, sizeof text, "the answer is larger than %zu bytes", t.limit);
        fail(resp, 0, text);
        result = 0;
    } else if (rc != CURLE_OK) {
        // Works out how far the request got. A time-out with no header but a connect time of 0.03
        // reads "the request timed out while waiting for the response (curl error 28)"; with a
        // connect time of 0 it says "while connecting".
        const char *stage;
        double connect_time = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME, &connect_time);
        if (rc == CURLE_SEND_ERROR)
            stage = "sending the request";
        else if (t.got_header)
            stage = "reading the response";
        else if (connect_time > 0 && rc != CURLE_COULDNT_CONNECT && rc != CURLE_COULDNT_RESOLVE_HOST &&
                 rc != CURLE_SSL_CONNECT_ERROR && rc != CURLE_PEER_FAILED_VERIFICATION)
            stage = "waiting for the response";
        else
            stage = "connecting";
        char text[200];
        snprintf(text, sizeof text, "%s while %s (curl error %d)", reason_of(rc), stage, (int)rc);
        fail(resp, 1, text);
        result = 0;
    } else if (!resp->body) {
        // An answer without a body never reaches on_body, so an empty string is made here; callers
        // can then read body as text on every success.
        resp->body = (char *)malloc(1);
        if (!resp->body) {
            fail(resp, 0, "out of memory");
            result = 0;
        } else {
            resp->body[0] = 0;
            resp->len = 0;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return result;
}

int http_request(const http_req *req, http_resp *resp)
{
    // Clears resp without freeing, so a body left from an earlier call must be freed beforehand.
    memset(resp, 0, sizeof *resp);
    if (!g_ready) {
        snprintf(resp->error, sizeof resp->error, "online features are not available in this build");
        return 0;
    }
    return perform(req, resp);
}
