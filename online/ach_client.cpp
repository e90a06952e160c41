// The achievements client (see ach_client.h). Requests are built and answers
// parsed by rcheevos; an answer is taken only from a body the parser accepts,
// and every text kept from it is copied into this client's own strings.
#include "online/ach_client.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
extern "C" {
#include <rcheevos/rc_api_runtime.h>
#include <rcheevos/rc_api_user.h>
#include <rcheevos/rc_consoles.h>
#include <rcheevos/rc_error.h>
#include <rcheevos/rc_hash.h>
#include <rcheevos/rc_runtime.h>
}

// One achievement copied from the game data answer. unlocked_hard set implies unlocked_soft set,
// both when unlocks are loaded and when one triggers in play. active is 1 while the runtime holds
// its trigger for the current mode.
struct rac_ach {
    uint32_t id, points, category;
    std::string title, definition;
    int unlocked_soft, unlocked_hard, active;
};

struct rac_lb {
    uint32_t id;
    int format;
    std::string title, definition;
};

// An unlock or leaderboard entry waiting for the service's answer. It stays in the client's list
// while the service is out of reach and is erased once the service accepts or refuses it. hardcore
// keeps the mode at the time it was earned, so a later mode switch does not change what is sent.
struct rac_award {
    uint32_t achievement_id;   // 0: a leaderboard entry
    uint32_t leaderboard_id;
    int score;
    int hardcore;
    int tries;
    // Earliest time for another send, on the now_ms clock; it has a meaning once tries is above 0.
    uint64_t next_ms;
    int in_flight;
    // Taken from award_serial, so the first one is 1. Answers find their entry by this number,
    // because positions in the vector shift when an earlier entry is erased.
    uint32_t serial;
};

// All state of one client. The two generation counters tell live answers from outdated ones: a
// request remembers the value current when it was made, and a mismatch on arrival means a logout,
// new login or game change came in between.
struct rac_client {
    rac_read_memory_fn read_memory;
    rac_server_call_fn server_call;
    rac_log_fn log;
    int log_level;
    rac_event_handler handler;
    int hardcore;

    int logged_in;
    std::string user, display, token;
    uint32_t score, score_softcore;
    // Filled again on each rac_get_user_info call; its pointers refer to the strings above.
    rac_user user_rec;
    int login_gen;

    int game_loaded;
    int load_gen;
    uint32_t game_id;
    std::string game_title, game_hash;
    rac_game game_rec;
    std::vector<rac_ach> achs;
    std::vector<rac_lb> lbs;
    std::vector<unsigned> unlocks_hard, unlocks_soft;
    rc_runtime_t runtime;
    // Set between rc_runtime_init and rc_runtime_destroy, so the runtime is neither destroyed
    // twice nor run before it is set up.
    int runtime_ready;

    std::vector<rac_award> awards;
    uint32_t award_serial;
    std::vector<struct rac_op *> ops;   // requests whose answer has not come
    // Set when an award meets an unreachable service and cleared when no failed award is left, so
    // the two connection events alternate instead of repeating for each award.
    int offline;
};

// One request in flight: which client step it belongs to.
struct rac_op {
    rac_client *client;
    int kind;
    // Holds login_gen for a login and load_gen for the load steps and awards.
    int gen;
    rac_callback cb;
    void *userdata;
    uint32_t award;   // serial of the award or entry it sends
};

// The order from OP_GAMEID to OP_UNLOCKS_SOFT is the order of the load: load_answer moves on with
// kind++. A new load step has to be placed at its turn in this row, with a case in both load_step
// and load_answer.
enum { OP_LOGIN, OP_GAMEID, OP_PATCH, OP_SESSION, OP_UNLOCKS_HARD, OP_UNLOCKS_SOFT, OP_AWARD };

static char g_host[256];

// A null or empty host hands null to rcheevos, which goes back to its default host. Text beyond
// 255 characters is cut.
void rac_set_host(const char *host)
{
    snprintf(g_host, sizeof g_host, "%s", host ? host : "");
    rc_api_set_host(g_host[0] ? g_host : nullptr);
}

// Uses the monotonic clock, so a change of the system time neither delays nor hurries a retry.
static uint64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

static void logf(rac_client *c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Does nothing without a log function or below level 3. Longer messages are cut to 511 characters.
static void logf(rac_client *c, const char *fmt, ...)
{
    if (!c->log || c->log_level < 3)
        return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    c->log(buf, c);
}

// Covers the client's own codes and leaves the rest to rcheevos, so a caller can pass either kind
// of result.
const char *rac_error_str(int result)
{
    switch (result) {
    case RAC_API_FAILURE: return "API failure";
    case RAC_LOGIN_REQUIRED: return "Login required";
    case RAC_NO_GAME_LOADED: return "No game loaded";
    case RAC_ABORTED: return "Aborted";
    case RAC_NO_RESPONSE: return "No response from server";
    case RAC_ACCESS_DENIED: return "Access denied";
    case RAC_INVALID_CREDENTIALS: return "Invalid credentials";
    case RAC_EXPIRED_TOKEN: return "Expired token";
    default: return rc_error_str(result);
    }
}

rac_client *rac_create(rac_read_memory_fn read_memory, rac_server_call_fn server_call)
{
    if (!read_memory || !server_call)
        return nullptr;
    // The parentheses matter: they zero the plain members, among them runtime_ready, the
    // generations and the log pointer, none of which is set below. Hardcore starts switched on.
    rac_client *c = new (std::nothrow) rac_client();
    if (!c)
        return nullptr;
    c->read_memory = read_memory;
    c->server_call = server_call;
    c->hardcore = 1;
    return c;
}

// Returns the client to the state without a game. Raising load_gen first makes the answers of a
// running load and of sent awards outdated, so they cannot write into the next game. Safe to call
// with no game loaded, since the runtime is destroyed only if it was set up.
static void drop_game(rac_client *c)
{
    c->load_gen++;
    c->game_loaded = 0;
    c->game_id = 0;
    c->game_title.clear();
    c->game_hash.clear();
    c->achs.clear();
    c->lbs.clear();
    c->unlocks_hard.clear();
    c->unlocks_soft.clear();
    c->awards.clear();
    if (c->runtime_ready)
        rc_runtime_destroy(&c->runtime);
    c->runtime_ready = 0;
}

void rac_destroy(rac_client *c)
{
    if (!c)
        return;
    drop_game(c);
    // Answers still on their way are dropped by the caller for a destroyed
    // client, so their records end here.
    for (rac_op *op : c->ops)
        delete op;
    delete c;
}

void rac_enable_logging(rac_client *c, int level, rac_log_fn fn)
{
    c->log_level = level;
    c->log = fn;
}

void rac_set_event_handler(rac_client *c, rac_event_handler fn) { c->handler = fn; }

// The event and what it points to live only for the duration of the handler call; a handler must
// copy any text it wants to keep.
static void raise(rac_client *c, uint32_t type, const rac_achievement *a, const rac_leaderboard *l,
                  const rac_server_error *e)
{
    if (!c->handler)
        return;
    rac_event ev = {type, a, l, e};
    c->handler(&ev, c);
}

// Returns the length really written, not the length wanted: the text has 13 characters, so a
// buffer of 8 receives 7 and the result is 7. A size of 0 leaves the buffer untouched.
size_t rac_get_user_agent_clause(rac_client *, char *buf, size_t size)
{
    if (!size)
        return 0;
    int n = snprintf(buf, size, "rcheevos/10.6");
    return n < 0 ? 0 : (size_t)n < size ? (size_t)n : size - 1;
}

// Sends one built request; the op is freed by the answer's handler.
static void send(rac_client *c, rc_api_request_t *req, rac_server_callback cb, rac_op *op)
{
    // The URL and form belong to req and are gone when this function returns, so server_call has
    // to copy whatever it needs later. The op is not used after the call either, as an answer
    // given at once would already have freed it.
    rac_server_request r = {req->url, req->post_data, "application/x-www-form-urlencoded"};
    c->server_call(&r, cb, op, c);
    // The form may hold a password or token: wiped before it is freed.
    if (req->post_data)
        memset((char *)req->post_data, 0, strlen(req->post_data));
    rc_api_destroy_request(req);
}

// Registers the op in the client's list so that rac_destroy can free it if no answer comes.
// Returns null when memory runs out; the caller then still has to report the failure and release
// its request.
static rac_op *new_op(rac_client *c, int kind, int gen, rac_callback cb, void *userdata)
{
    rac_op *op = new (std::nothrow) rac_op();
    if (op) {
        *op = {c, kind, gen, cb, userdata, 0};
        c->ops.push_back(op);
    }
    return op;
}

// Takes the op off the list before deleting it; left there, it would be deleted a second time by
// rac_destroy.
static void op_free(rac_op *op)
{
    auto &v = op->client->ops;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == op) {
            v.erase(v.begin() + (long)i);
            break;
        }
    delete op;
}

// The body as a NUL-terminated copy; a parser never reads past it.
static std::string body_of(const rac_server_response *r)
{
    // A missing or zero-length body gives an empty string, which the parsers then reject like any
    // other malformed answer.
    if (!r->body || r->body_length == 0)
        return std::string();
    return std::string(r->body, strnlen(r->body, r->body_length));
}

// Failure code for an answer the service refused.
static int refusal_code(const std::string &body, int status, int fallback)
{
    // The code in the body is more exact than the HTTP status, so it is looked at first: a 401
    // whose body names expired_token gives RAC_EXPIRED_TOKEN, while a bare 401 gives
    // RAC_INVALID_CREDENTIALS.
    if (body.find("\"Code\":\"expired_token\"") != std::string::npos)
        return RAC_EXPIRED_TOKEN;
    if (body.find("\"Code\":\"invalid_credentials\"") != std::string::npos)
        return RAC_INVALID_CREDENTIALS;
    if (body.find("\"Code\":\"access_denied\"") != std::string::npos)
        return RAC_ACCESS_DENIED;
    if (status == 401)
        return RAC_INVALID_CREDENTIALS;
    if (status == 403)
        return RAC_ACCESS_DENIED;
    return fallback;
}

// ---- login

static void login_answer(const rac_server_response *r, void *data)
{
    // Everything needed from the op is copied out before it is freed, so the callback may start
    // another login straight away. An outdated answer ends silently: its callback is not called.
    rac_op *op = (rac_op *)data;
    rac_client *c = op->client;
    rac_callback cb = op->cb;
    void *ud = op->userdata;
    int stale = op->gen != c->login_gen;
    op_free(op);
    if (stale)
        return;
    std::string body = body_of(r);
    // A negative status means there was no HTTP answer; the body, if there is one, is then used as
    // the message text.
    if (r->http_status_code < 0) {
        if (cb) cb(RAC_NO_RESPONSE, body.empty() ? rac_error_str(RAC_NO_RESPONSE) : body.c_str(), c, ud);
        return;
    }
    rc_api_login_response_t resp;
    memset(&resp, 0, sizeof resp);
    int rc = rc_api_process_login_response(&resp, body.c_str());
    // A parsed answer counts as a login only with both a user name and a token, since every later
    // request needs the two.
    if (rc != RC_OK || !resp.response.succeeded || !resp.username || !resp.api_token) {
        // An answer that could not be parsed is searched for a refusal code only at status 400 or
        // above; a garbled 200 is a plain RAC_API_FAILURE.
        int code = rc == RC_OK ? refusal_code(body, r->http_status_code, RAC_API_FAILURE)
                               : (r->http_status_code >= 400 ? refusal_code(body, r->http_status_code, RAC_API_FAILURE)
                                                             : RAC_API_FAILURE);
        // Copied into a string because the response, and the error text inside it, is destroyed
        // before the callback runs.
        std::string msg = resp.response.error_message ? resp.response.error_message
                          : rc != RC_OK ? std::string(rc_error_str(rc)) : std::string(rac_error_str(code));
        rc_api_destroy_login_response(&resp);
        if (cb) cb(code, msg.c_str(), c, ud);
        return;
    }
    c->logged_in = 1;
    c->user = resp.username;
    c->token = resp.api_token;
    c->display = resp.display_name ? resp.display_name : "";
    c->score = resp.score;
    // This service version reports one score; the softcore score is read
    // from the answer when it lists one.
    c->score_softcore = resp.score;
    size_t at = body.find("\"SoftcoreScore\":");
    // 16 is the length of the searched key with its quotes and colon, so the number is read from
    // right behind it.
    if (at != std::string::npos)
        c->score_softcore = (uint32_t)strtoul(body.c_str() + at + 16, nullptr, 10);
    rc_api_destroy_login_response(&resp);
    logf(c, "%s logged in", c->user.c_str());
    if (cb) cb(RAC_OK, nullptr, c, ud);
}

// Starts from a clean state: the logout drops the current user and game and makes a login still
// under way outdated. One of password and token is null. Failures before sending call cb before
// this function returns.
static void begin_login(rac_client *c, const char *user, const char *password, const char *token,
                        rac_callback cb, void *userdata)
{
    rac_logout(c);
    int gen = ++c->login_gen;
    rc_api_login_request_t p = {user, token, password};
    rc_api_request_t req;
    if (rc_api_init_login_request(&req, &p) != RC_OK) {
        if (cb) cb(RC_INVALID_STATE, "the login request could not be built", c, userdata);
        return;
    }
    rac_op *op = new_op(c, OP_LOGIN, gen, cb, userdata);
    if (!op) {
        rc_api_destroy_request(&req);
        if (cb) cb(RC_OUT_OF_MEMORY, rc_error_str(RC_OUT_OF_MEMORY), c, userdata);
        return;
    }
    send(c, &req, login_answer, op);
}

void rac_begin_login_with_password(rac_client *c, const char *user, const char *password, rac_callback cb,
                                   void *userdata)
{
    begin_login(c, user, password, nullptr, cb, userdata);
}

void rac_begin_login_with_token(rac_client *c, const char *user, const char *token, rac_callback cb,
                                void *userdata)
{
    begin_login(c, user, nullptr, token, cb, userdata);
}

// Also used at the start of each login. Raising login_gen makes a pending login answer outdated,
// so it cannot log the user back in, and drop_game does the same for a load.
void rac_logout(rac_client *c)
{
    c->login_gen++;
    drop_game(c);
    c->logged_in = 0;
    c->user.clear();
    c->display.clear();
    c->token.clear();
    c->score = c->score_softcore = 0;
    c->offline = 0;
}

// The result points into the client: its texts hold until the next login or logout, and its
// numbers are those at the time of this call. Null when nobody is logged in.
const rac_user *rac_get_user_info(const rac_client *c)
{
    if (!c || !c->logged_in)
        return nullptr;
    rac_client *m = (rac_client *)c;
    m->user_rec = {m->display.c_str(), m->user.c_str(), m->token.c_str(), m->score, m->score_softcore};
    return &m->user_rec;
}

// ---- game

static unsigned peek(unsigned address, unsigned num_bytes, void *ud)
{
    rac_client *c = (rac_client *)ud;
    uint8_t b[4] = {0, 0, 0, 0};
    if (num_bytes > 4)
        num_bytes = 4;
    uint32_t got = c->read_memory(address, b, num_bytes, c);
    unsigned v = 0;
    for (uint32_t i = 0; i < got && i < num_bytes; i++)
        v |= (unsigned)b[i] << (8 * i);
    return v;
}

// In hardcore a softcore unlock does not count, so the same achievement can be open in one mode
// and done in the other.
static int unlocked(const rac_client *c, const rac_ach &a)
{
    return c->hardcore ? a.unlocked_hard : a.unlocked_soft;
}

// Activates in the runtime every core achievement not yet unlocked in the
// current mode, and every leaderboard.
static void activate(rac_client *c)
{
    // The runtime is rebuilt from nothing, so progress inside partly met conditions starts over. A
    // definition that fails to activate is logged and left out; the rest of the game still works.
    if (c->runtime_ready)
        rc_runtime_destroy(&c->runtime);
    rc_runtime_init(&c->runtime);
    c->runtime_ready = 1;
    for (auto &a : c->achs) {
        a.active = 0;
        if (a.category != 3 || unlocked(c, a))
            continue;
        int rc = rc_runtime_activate_achievement(&c->runtime, a.id, a.definition.c_str(), nullptr, 0);
        if (rc == RC_OK)
            a.active = 1;
        else
            logf(c, "achievement %u could not be activated: %s", a.id, rc_error_str(rc));
    }
    for (auto &l : c->lbs)
        if (rc_runtime_activate_lboard(&c->runtime, l.id, l.definition.c_str(), nullptr, 0) != RC_OK)
            logf(c, "leaderboard %u could not be activated", l.id);
}

// Ends a load at any step. The op is freed and the half-filled lists are emptied before the
// callback, which may therefore begin a new load. game_loaded was not set yet, so it needs no
// reset.
static void load_failed(rac_op *op, int code, const char *text)
{
    rac_client *c = op->client;
    rac_callback cb = op->cb;
    void *ud = op->userdata;
    op_free(op);
    c->achs.clear();
    c->lbs.clear();
    if (cb) cb(code, text, c, ud);
}

static void load_step(rac_op *op);

// Handles the answer of every load step: game id, game data, session, hardcore unlocks, softcore
// unlocks. Each case parses its own response type and sets ok; the shared end then fails the load,
// finishes it, or reuses the same op for the next step.
static void load_answer(const rac_server_response *r, void *data)
{
    rac_op *op = (rac_op *)data;
    rac_client *c = op->client;
    // The game was dropped or replaced meanwhile; the load ends without a callback and must not
    // touch the new state.
    if (op->gen != c->load_gen) {
        op_free(op);
        return;
    }
    std::string body = body_of(r);
    if (r->http_status_code < 0) {
        load_failed(op, RAC_NO_RESPONSE, body.empty() ? rac_error_str(RAC_NO_RESPONSE) : body.c_str());
        return;
    }
    int rc = RC_OK, ok = 0;
    std::string err;
    switch (op->kind) {
    case OP_GAMEID: {
        rc_api_resolve_hash_response_t resp;
        memset(&resp, 0, sizeof resp);
        rc = rc_api_process_resolve_hash_response(&resp, body.c_str());
        ok = rc == RC_OK && resp.response.succeeded;
        if (resp.response.error_message) err = resp.response.error_message;
        // The service answers an unknown hash with success and id 0, so this needs its own check
        // before the next step asks for that game.
        if (ok && resp.game_id == 0) {
            rc_api_destroy_resolve_hash_response(&resp);
            load_failed(op, RAC_NO_GAME_LOADED, "Unknown game");
            return;
        }
        if (ok) c->game_id = resp.game_id;
        rc_api_destroy_resolve_hash_response(&resp);
        break;
    }
    case OP_PATCH: {
        rc_api_fetch_game_data_response_t resp;
        memset(&resp, 0, sizeof resp);
        rc = rc_api_process_fetch_game_data_response(&resp, body.c_str());
        ok = rc == RC_OK && resp.response.succeeded;
        if (resp.response.error_message) err = resp.response.error_message;
        if (ok) {
            // Texts are copied because the response owns them and is destroyed below; null texts
            // become empty strings.
            c->game_title = resp.title ? resp.title : "";
            c->achs.clear();
            for (unsigned i = 0; i < resp.num_achievements; i++) {
                const rc_api_achievement_definition_t &d = resp.achievements[i];
                c->achs.push_back({d.id, d.points, d.category, d.title ? d.title : "",
                                   d.definition ? d.definition : "", 0, 0, 0});
            }
            c->lbs.clear();
            for (unsigned i = 0; i < resp.num_leaderboards; i++) {
                const rc_api_leaderboard_definition_t &d = resp.leaderboards[i];
                c->lbs.push_back({d.id, d.format, d.title ? d.title : "", d.definition ? d.definition : ""});
            }
        }
        rc_api_destroy_fetch_game_data_response(&resp);
        break;
    }
    case OP_SESSION: {
        rc_api_start_session_response_t resp;
        memset(&resp, 0, sizeof resp);
        rc = rc_api_process_start_session_response(&resp, body.c_str());
        ok = rc == RC_OK && resp.response.succeeded;
        if (resp.response.error_message) err = resp.response.error_message;
        rc_api_destroy_start_session_response(&resp);
        break;
    }
    case OP_UNLOCKS_HARD:
    case OP_UNLOCKS_SOFT: {
        rc_api_fetch_user_unlocks_response_t resp;
        memset(&resp, 0, sizeof resp);
        rc = rc_api_process_fetch_user_unlocks_response(&resp, body.c_str());
        ok = rc == RC_OK && resp.response.succeeded;
        if (resp.response.error_message) err = resp.response.error_message;
        if (ok) {
            // Matches ids against the list filled by the game data step, which is why that step
            // has to come first. Ids not in the list are ignored.
            for (unsigned i = 0; i < resp.num_achievement_ids; i++)
                for (auto &a : c->achs)
                    if (a.id == resp.achievement_ids[i]) {
                        // A hardcore unlock also counts as a softcore one.
                        if (op->kind == OP_UNLOCKS_HARD)
                            a.unlocked_hard = a.unlocked_soft = 1;
                        else
                            a.unlocked_soft = 1;
                    }
        }
        rc_api_destroy_fetch_user_unlocks_response(&resp);
        break;
    }
    }
    // The service's own message is preferred, then the parser's error, then the text for the code.
    if (!ok) {
        int code = refusal_code(body, r->http_status_code, RAC_API_FAILURE);
        if (err.empty())
            err = rc != RC_OK ? rc_error_str(rc) : rac_error_str(code);
        load_failed(op, code, err.c_str());
        return;
    }
    // Last step: only now does the game count as loaded, so no frame is evaluated before the
    // unlocks are known. Activation has to follow them too, or achievements already earned would
    // trigger again.
    if (op->kind == OP_UNLOCKS_SOFT) {
        c->game_loaded = 1;
        activate(c);
        logf(c, "game %u loaded: %s, %zu achievements", c->game_id, c->game_title.c_str(), c->achs.size());
        rac_callback cb = op->cb;
        void *ud = op->userdata;
        op_free(op);
        if (cb) cb(RAC_OK, nullptr, c, ud);
        return;
    }
    op->kind++;
    load_step(op);
}

// Sends the request of the op's step.
static void load_step(rac_op *op)
{
    rac_client *c = op->client;
    rc_api_request_t req;
    int rc;
    const char *u = c->user.c_str(), *t = c->token.c_str();
    // The default case serves both unlock steps; the flag at the end of its request selects the
    // hardcore list.
    switch (op->kind) {
    case OP_GAMEID: {
        rc_api_resolve_hash_request_t p = {u, t, c->game_hash.c_str()};
        rc = rc_api_init_resolve_hash_request(&req, &p);
        break;
    }
    case OP_PATCH: {
        rc_api_fetch_game_data_request_t p = {u, t, c->game_id};
        rc = rc_api_init_fetch_game_data_request(&req, &p);
        break;
    }
    case OP_SESSION: {
        rc_api_start_session_request_t p = {u, t, c->game_id};
        rc = rc_api_init_start_session_request(&req, &p);
        break;
    }
    default: {
        rc_api_fetch_user_unlocks_request_t p = {u, t, c->game_id, op->kind == OP_UNLOCKS_HARD};
        rc = rc_api_init_fetch_user_unlocks_request(&req, &p);
        break;
    }
    }
    if (rc != RC_OK) {
        load_failed(op, rc, rc_error_str(rc));
        return;
    }
    send(c, &req, load_answer, op);
}

// The current game is dropped first, even if the new one then fails to load. Needs a login. The
// outcome comes through cb, which for early failures runs before this function returns.
void rac_begin_identify_and_load_game(rac_client *c, uint32_t console, const char *, const uint8_t *data,
                                      size_t size, rac_callback cb, void *userdata)
{
    drop_game(c);
    if (!c->logged_in) {
        if (cb) cb(RAC_LOGIN_REQUIRED, rac_error_str(RAC_LOGIN_REQUIRED), c, userdata);
        return;
    }
    // Room for the 32 hex digits of the hash and the terminating NUL.
    char hash[33] = "";
    if (!data || !size || !rc_hash_generate_from_buffer(hash, (int)console, data, size)) {
        if (cb) cb(RAC_NO_GAME_LOADED, "the game could not be identified", c, userdata);
        return;
    }
    c->game_hash = hash;
    rac_op *op = new_op(c, OP_GAMEID, c->load_gen, cb, userdata);
    if (!op) {
        if (cb) cb(RC_OUT_OF_MEMORY, rc_error_str(RC_OUT_OF_MEMORY), c, userdata);
        return;
    }
    load_step(op);
}

void rac_unload_game(rac_client *c) { drop_game(c); }

int rac_is_game_loaded(const rac_client *c) { return c && c->game_loaded; }

// Null until the last load step has succeeded. The pointers refer to the client's own strings and
// end with the game.
const rac_game *rac_get_game_info(const rac_client *c)
{
    if (!c || !c->game_loaded)
        return nullptr;
    rac_client *m = (rac_client *)c;
    m->game_rec = {m->game_id, m->game_title.c_str(), m->game_hash.c_str()};
    return &m->game_rec;
}

// Counts for the current mode, so the unlocked figures can change with the hardcore switch.
// Without a loaded game the result is all zeros.
void rac_get_user_game_summary(const rac_client *c, rac_game_summary *out)
{
    memset(out, 0, sizeof *out);
    if (!c || !c->game_loaded)
        return;
    for (auto &a : c->achs) {
        if (a.category != 3)
            continue;
        out->num_core_achievements++;
        out->points_core += a.points;
        if (unlocked(c, a)) {
            out->num_unlocked_achievements++;
            out->points_unlocked += a.points;
        }
    }
}

// ---- hardcore, frames, unlocks

void rac_set_hardcore_enabled(rac_client *c, int on)
{
    // Made 0 or 1 first, so that any nonzero value compares equal to hardcore being on.
    on = on ? 1 : 0;
    if (on == c->hardcore)
        return;
    c->hardcore = on;
    if (c->game_loaded) {
        // The set of open achievements depends on the mode: one earned only in softcore becomes
        // active again here when hardcore is switched on. Switching on also asks the host for a
        // reset through the event; switching off does not.
        activate(c);
        if (on)
            raise(c, RAC_EVENT_RESET, nullptr, nullptr, nullptr);
    }
}

int rac_get_hardcore_enabled(const rac_client *c) { return c->hardcore; }

void rac_reset(rac_client *c)
{
    if (c->runtime_ready)
        rc_runtime_reset(&c->runtime);
}

static void send_award(rac_client *c, size_t i);

// Settles one award or leaderboard entry. An unreachable service keeps it for rac_idle; any other
// result removes it, with an error event unless it was accepted.
static void award_answer(const rac_server_response *r, void *data)
{
    rac_op *op = (rac_op *)data;
    rac_client *c = op->client;
    size_t i = 0;
    // Looks the entry up by serial; if it is no longer there, or the game has changed, the answer
    // is dropped.
    while (i < c->awards.size() && c->awards[i].serial != op->award)
        i++;
    int stale = op->gen != c->load_gen || i >= c->awards.size();
    op_free(op);
    if (stale)
        return;
    rac_award &aw = c->awards[i];
    aw.in_flight = 0;
    std::string body = body_of(r);
    // Only -2 and the 5xx statuses lead to a retry. Other negative statuses are final and are
    // reported as a server error below.
    if (r->http_status_code == -2 || r->http_status_code >= 500) {
        // The service is out of reach: keep the unlock and try again later.
        aw.tries++;
        // The wait doubles and then stays level: tries was just raised, so the first failure waits
        // 2 seconds, then 4, 8 and 16, and from the fifth on 30.
        aw.next_ms = now_ms() + (uint64_t)(aw.tries < 5 ? 1000u << aw.tries : 30000u);
        if (!c->offline) {
            c->offline = 1;
            raise(c, RAC_EVENT_DISCONNECTED, nullptr, nullptr, nullptr);
        }
        return;
    }
    const char *api = aw.achievement_id ? "award_achievement" : "submit_lboard_entry";
    std::string err;
    int ok = 0;
    if (r->http_status_code >= 0) {
        rc_api_response_t *base;
        rc_api_award_achievement_response_t a;
        rc_api_submit_lboard_entry_response_t l;
        memset(&a, 0, sizeof a);
        memset(&l, 0, sizeof l);
        int rc;
        // The two kinds have separate response types; base points to the part they share, so
        // success and error text are read in one place. It must not be used after the destroy
        // calls below.
        if (aw.achievement_id) {
            rc = rc_api_process_award_achievement_response(&a, body.c_str());
            base = &a.response;
        } else {
            rc = rc_api_process_submit_lboard_entry_response(&l, body.c_str());
            base = &l.response;
        }
        ok = rc == RC_OK && base->succeeded;
        if (!ok)
            err = base->error_message ? base->error_message : rc != RC_OK ? rc_error_str(rc) : "refused";
        // A score of 0 means none was reported and leaves the old one standing. The mode stored
        // with the award decides which score is updated, not the current one.
        if (ok && aw.achievement_id && a.new_player_score) {
            if (aw.hardcore)
                c->score = a.new_player_score;
            else
                c->score_softcore = a.new_player_score;
        }
        if (aw.achievement_id)
            rc_api_destroy_award_achievement_response(&a);
        else
            rc_api_destroy_submit_lboard_entry_response(&l);
    } else {
        err = body.empty() ? rac_error_str(RAC_NO_RESPONSE) : body;
    }
    // The reference aw is invalid from here on; api stays usable because it points to a literal.
    c->awards.erase(c->awards.begin() + (long)i);
    if (ok) {
        if (c->offline) {
            // The connection counts as back only when no entry with a failed try remains: with two
            // failed awards, the first success keeps offline set and the second raises the event.
            int waiting = 0;
            for (auto &w : c->awards)
                waiting |= w.tries > 0;
            if (!waiting) {
                c->offline = 0;
                raise(c, RAC_EVENT_RECONNECTED, nullptr, nullptr, nullptr);
            }
        }
        return;
    }
    rac_server_error e = {err.c_str(), api, RAC_API_FAILURE};
    raise(c, RAC_EVENT_SERVER_ERROR, nullptr, nullptr, &e);
}

// Builds and sends entry i of the list, for a first try as well as a repeated one. The index is
// used only here; the answer works with the serial.
static void send_award(rac_client *c, size_t i)
{
    rac_award &aw = c->awards[i];
    rc_api_request_t req;
    int rc;
    if (aw.achievement_id) {
        rc_api_award_achievement_request_t p = {c->user.c_str(), c->token.c_str(), aw.achievement_id,
                                                aw.hardcore, c->game_hash.c_str()};
        rc = rc_api_init_award_achievement_request(&req, &p);
    } else {
        rc_api_submit_lboard_entry_request_t p = {c->user.c_str(), c->token.c_str(), aw.leaderboard_id,
                                                  aw.score, c->game_hash.c_str()};
        rc = rc_api_init_submit_lboard_entry_request(&req, &p);
    }
    if (rc != RC_OK)
        return;
    rac_op *op = new_op(c, OP_AWARD, c->load_gen, nullptr, nullptr);
    if (!op) {
        rc_api_destroy_request(&req);
        return;
    }
    op->award = aw.serial;
    // Set before sending, because the answer handler clears it, and so rac_idle does not send the
    // entry twice.
    aw.in_flight = 1;
    send(c, &req, award_answer, op);
}

// The runtime's event callback has no user pointer, so the client of the running frame is kept
// here. Frames of two clients must therefore not run at the same time or inside each other.
static rac_client *g_frame_client;

static void runtime_event(const rc_runtime_event_t *e)
{
    rac_client *c = g_frame_client;
    if (!c)
        return;
    // The unlock is recorded before the handler runs, so a summary taken there already includes
    // it. Clearing active and deactivating the trigger keep it from firing again in later frames.
    if (e->type == RC_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED) {
        for (auto &a : c->achs) {
            if (a.id != e->id || !a.active)
                continue;
            a.active = 0;
            rc_runtime_deactivate_achievement(&c->runtime, a.id);
            a.unlocked_soft = 1;
            if (c->hardcore)
                a.unlocked_hard = 1;
            rac_achievement info = {a.title.c_str(), a.id, a.points};
            raise(c, RAC_EVENT_ACHIEVEMENT_TRIGGERED, &info, nullptr, nullptr);
            // Queued before sending so that a failed send leaves something to retry. The player
            // sees the unlock at once, without waiting for the service.
            c->awards.push_back({a.id, 0, 0, c->hardcore, 0, 0, 0, ++c->award_serial});
            send_award(c, c->awards.size() - 1);
            rac_game_summary s;
            rac_get_user_game_summary(c, &s);
            // Checked after each unlock in the current mode: with 20 core achievements it holds
            // when the twentieth is unlocked.
            if (s.num_core_achievements && s.num_unlocked_achievements == s.num_core_achievements)
                raise(c, RAC_EVENT_GAME_COMPLETED, nullptr, nullptr, nullptr);
            break;
        }
    } else if (e->type == RC_RUNTIME_EVENT_LBOARD_STARTED || e->type == RC_RUNTIME_EVENT_LBOARD_TRIGGERED) {
        for (auto &l : c->lbs) {
            if (l.id != e->id)
                continue;
            char value[32] = "";
            // Turns the raw value into display text by the board's format; the service gets the
            // raw value. The buffer is local, so the handler must not keep the pointer.
            rc_runtime_format_lboard_value(value, sizeof value, e->value, l.format);
            rac_leaderboard info = {l.title.c_str(), value, l.id};
            if (e->type == RC_RUNTIME_EVENT_LBOARD_STARTED) {
                raise(c, RAC_EVENT_LEADERBOARD_STARTED, nullptr, &info, nullptr);
            } else {
                // The submitted event is raised right after sending and does not mean that the
                // service accepted the entry; a refusal comes later as a server error event.
                c->awards.push_back({0, l.id, e->value, c->hardcore, 0, 0, 0, ++c->award_serial});
                send_award(c, c->awards.size() - 1);
                raise(c, RAC_EVENT_LEADERBOARD_SUBMITTED, nullptr, &info, nullptr);
            }
            break;
        }
    }
}

// Evaluates one emulated frame; events are raised from inside this call. Does nothing until a game
// has finished loading.
void rac_do_frame(rac_client *c)
{
    if (!c->game_loaded || !c->runtime_ready)
        return;
    g_frame_client = c;
    rc_runtime_do_frame(&c->runtime, runtime_event, peek, c, nullptr);
    g_frame_client = nullptr;
}

// Has to be called regularly, also while no frames run, since nothing else repeats failed awards.
// Entries with tries 0 are passed over: their first send was made when they were queued.
void rac_idle(rac_client *c)
{
    uint64_t now = now_ms();
    for (size_t i = 0; i < c->awards.size(); i++)
        if (!c->awards[i].in_flight && c->awards[i].tries > 0 && now >= c->awards[i].next_ms)
            send_award(c, i);
}
