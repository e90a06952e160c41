// The achievements bridge between the host and the achievements client:
// login with a password or a saved token, server calls on short-lived
// worker threads whose answers the main loop hands back through ach_pump,
// the announced game, events as on-screen notices and the status line.
// The client runs on the main thread only.
//
// Settings (environment): CORVANTA_RA_HOST replaces the achievements
// service's address.
#include "online/achievements.h"
#include "online/ach_client.h"
#include "online/achievements_internal.h"
#include "online/http.h"
#include "core/cart.h"
#include "core/mem.h"
#include <SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

extern const ach_token_store ach_secret_store;

struct ach_job {
    char *url;
    char *post;
    size_t post_len;
    char *content_type;
    rac_server_callback callback;
    void *callback_data;
    int client_gen;
    char *answer;
    size_t answer_len;
    int status;
    ach_job *next;
};

struct toast_rec {
    char title[96];
    char text[192];
};

static rac_client *g_client;
static int g_client_gen;
static int g_hardcore_wanted = 1;
static char g_user_agent[128];
static char g_session_path[1280];
static int g_login_state;
static int g_login_gen;
static int g_login_with_token;
static char g_login_user[128];
static char g_login_error[256];
static int g_token_saved;
static char g_game_path[1024], g_game_title[128], g_game_error[256];
static int g_game_state, g_game_request_valid, g_game_request_pending, g_load_in_progress, g_load_gen;
static uint8_t *g_rom_data;
static int g_offline, g_reset_request;
static char g_server_error[256];
static SDL_mutex *g_queue_mutex;
static ach_job *g_done_head, *g_done_tail;
static int g_shutting_down;
static toast_rec g_toasts[16];
static int g_toast_head, g_toast_count, g_toast_showing;
static Uint64 g_toast_started;
static char g_status[512];
static const ach_token_store *g_store = &ach_secret_store;
static char g_host[256];

static uint64_t (*g_clock)(void);
static uint64_t g_clock_rate;

void ach_set_clock(uint64_t (*now)(void), uint64_t per_second)
{
    g_clock = now;
    g_clock_rate = per_second;
}

static Uint64 clock_now(void) { return g_clock ? g_clock() : SDL_GetPerformanceCounter(); }
static double clock_rate(void) { return g_clock ? (double)g_clock_rate : (double)SDL_GetPerformanceFrequency(); }

void ach_set_token_store(const ach_token_store *store) { g_store = store ? store : &ach_secret_store; }
void ach_set_service_host(const char *host) { snprintf(g_host, sizeof g_host, "%s", host ? host : ""); }

// Bounded copy; a longer text is cut to the buffer less one byte.
static void copy(char *dst, size_t size, const char *src)
{
    if (!size)
        return;
    size_t n = src ? strnlen(src, size - 1) : 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

// ---- notices

static void toast_push(const char *title, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void toast_push(const char *title, const char *fmt, ...)
{
    if (g_toast_count == 16) {
        g_toast_count = 15;
        g_toast_head = (g_toast_head + 1) % 16;
        g_toast_showing = 0;
    }
    toast_rec *t = &g_toasts[(g_toast_head + g_toast_count) % 16];
    copy(t->title, sizeof t->title, title);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(t->text, sizeof t->text, fmt, ap);
    va_end(ap);
    g_toast_count++;
}

void ach_push_notice(const char *title, const char *text) { toast_push(title, "%s", text); }

// ---- server calls

static void job_free(ach_job *j)
{
    free(j->url);
    if (j->post)
        memset(j->post, 0, j->post_len);   // may hold a password or token
    free(j->post);
    free(j->content_type);
    free(j->answer);
    free(j);
}

static void http_job_complete(ach_job *j)
{
    SDL_LockMutex(g_queue_mutex);
    if (g_shutting_down) {
        SDL_UnlockMutex(g_queue_mutex);
        job_free(j);
        return;
    }
    j->next = nullptr;
    if (g_done_tail)
        g_done_tail->next = j;
    else
        g_done_head = j;
    g_done_tail = j;
    SDL_UnlockMutex(g_queue_mutex);
}

static void set_answer(ach_job *j, const char *text, int status)
{
    free(j->answer);
    j->answer = strdup(text);
    j->answer_len = j->answer ? strlen(text) : 0;
    j->status = status;
}

static void http_perform(ach_job *j)
{
    http_req req = {};
    req.url = j->url;
    req.body = j->post;
    req.body_len = j->post_len;
    req.content_type = j->content_type;
    req.user_agent = g_user_agent;
    req.timeout_ms = 30000;
    req.max_len = (size_t)16 << 20;
    http_resp resp;
    free(j->answer);
    j->answer = nullptr;
    if (http_request(&req, &resp)) {
        j->answer = resp.body;
        j->answer_len = resp.len;
        j->status = resp.status;
        return;
    }
    char text[320];
    snprintf(text, sizeof text, "Could not reach the RetroAchievements server: %s", resp.error);
    set_answer(j, text, resp.retryable ? -2 : -1);
}

static int http_worker(void *data)
{
    ach_job *j = (ach_job *)data;
    http_perform(j);
    http_job_complete(j);
    return 0;
}

static void server_call(const rac_server_request *req, rac_server_callback callback, void *callback_data,
                        rac_client *)
{
    ach_job *j = (ach_job *)calloc(1, sizeof *j);
    if (!j)
        return;
    j->callback = callback;
    j->callback_data = callback_data;
    j->client_gen = g_client_gen;
    j->url = strdup(req->url ? req->url : "");
    int ok = j->url != nullptr;
    if (req->post_data) {
        j->post = strdup(req->post_data);
        j->post_len = j->post ? strlen(j->post) : 0;
        ok &= j->post != nullptr;
    }
    j->content_type = strdup(req->content_type && *req->content_type ? req->content_type
                                                                       : "application/x-www-form-urlencoded");
    ok &= j->content_type != nullptr;
    if (!ok) {
        set_answer(j, "out of memory", -1);
        http_job_complete(j);
        return;
    }
    SDL_Thread *t = SDL_CreateThread(http_worker, "ra-http", j);
    if (!t) {
        set_answer(j, "could not start a network thread", -2);
        http_job_complete(j);
        return;
    }
    SDL_DetachThread(t);
}

static uint32_t read_memory(uint32_t address, uint8_t *buffer, uint32_t count, rac_client *)
{
    uint32_t n = 0;
    while (n < count && address + n <= 0xFFFF) {
        buffer[n] = nes_peek((u16)(address + n));
        n++;
    }
    return n;
}

static void log_message(const char *message, const rac_client *)
{
    printf("[ra] %s\n", message);
    fflush(stdout);
}

// ---- login file and token

static int read_login_file(char *user, size_t usize, char *line2, size_t lsize)
{
    user[0] = line2[0] = 0;
    if (!g_session_path[0])
        return 0;
    FILE *f = nes_fopen(g_session_path, "rb");
    if (!f)
        return 0;
    char a[512] = "", b[512] = "";
    if (!fgets(a, sizeof a, f))
        a[0] = 0;
    if (!fgets(b, sizeof b, f))
        b[0] = 0;
    fclose(f);
    for (char *s : {a, b}) {
        size_t n = strlen(s);
        while (n && (s[n - 1] == '\n' || s[n - 1] == '\r'))
            s[--n] = 0;
    }
    copy(user, usize, a);
    copy(line2, lsize, b);
    return 1;
}

// Writes the user name alone, through a temporary name.
static int write_login_file(const char *user)
{
    char tmp[1300];
    snprintf(tmp, sizeof tmp, "%s.tmp", g_session_path);
    FILE *f = nes_fopen(tmp, "wb");
    if (!f)
        return 0;
    int ok = fprintf(f, "%s\n", user) > 0;
    ok &= fclose(f) == 0;
    if (!ok || rename(tmp, g_session_path) != 0) {
        remove(tmp);
        return 0;
    }
    return 1;
}

static void session_delete(void)
{
    char user[128], line2[8];
    if (read_login_file(user, sizeof user, line2, sizeof line2) && user[0] && g_store->available())
        g_store->forget(user);
    if (g_session_path[0])
        unlink(g_session_path);
}

// ---- state

static void free_rom(void)
{
    free(g_rom_data);
    g_rom_data = nullptr;
}

static void reset_state(void)
{
    g_login_error[0] = g_login_user[0] = g_game_error[0] = g_server_error[0] = 0;
    g_login_state = g_login_with_token = g_game_state = g_load_in_progress = 0;
    g_offline = g_reset_request = g_toast_showing = g_toast_count = g_toast_head = 0;
    free_rom();
}

static void cancel_load(void)
{
    g_load_gen++;
    g_game_state = 0;
    g_game_error[0] = 0;
    g_load_in_progress = 0;
    free_rom();
}

static const char *shown_name(const rac_user *u)
{
    return u->display_name && u->display_name[0] ? u->display_name : u->username ? u->username : "";
}

static unsigned user_points(const rac_user *u)
{
    return rac_get_hardcore_enabled(g_client) ? u->score : u->score_softcore;
}

static void login_callback(int result, const char *error, rac_client *, void *data)
{
    if ((int)(intptr_t)data != g_login_gen)
        return;
    if (result == RAC_OK) {
        g_login_error[0] = 0;
        g_login_state = 0;
        g_server_error[0] = 0;
        const rac_user *u = rac_get_user_info(g_client);
        if (u) {
            if (g_session_path[0] && u->username && u->username[0] && u->token && u->token[0]) {
                int file = write_login_file(u->username);
                if (!file)
                    printf("[ra] could not write the session file\n");
                int kept = 0;
                if (g_store->available())
                    kept = g_store->save(u->username, u->token);
                if (!kept)
                    printf("[ra] no secret service is available: the login token is kept for this session only\n");
                fflush(stdout);
                g_token_saved = file && kept;
            }
            toast_push("Logged in", "%s, %u points", shown_name(u), user_points(u));
        }
        if (g_game_request_valid)
            g_game_request_pending = 1;
        return;
    }
    if (result == RAC_ABORTED) {
        g_login_state = 0;
        return;
    }
    g_login_state = 2;
    copy(g_login_error, sizeof g_login_error, error ? error : rac_error_str(result));
    if (g_login_with_token &&
        (result == RAC_ACCESS_DENIED || result == RAC_INVALID_CREDENTIALS || result == RAC_EXPIRED_TOKEN)) {
        g_token_saved = 0;
        session_delete();
    }
}

static void begin_login(const char *user, const char *secret, int with_token)
{
    if (rac_get_user_info(g_client) || g_login_state == 1) {
        rac_logout(g_client);
        cancel_load();
        g_offline = 0;
        g_game_request_pending = g_game_request_valid;
        g_server_error[0] = 0;
    }
    g_login_gen++;
    g_login_with_token = with_token;
    g_login_state = 1;
    g_login_error[0] = 0;
    copy(g_login_user, sizeof g_login_user, user);
    void *gen = (void *)(intptr_t)g_login_gen;
    if (with_token)
        rac_begin_login_with_token(g_client, user, secret, login_callback, gen);
    else
        rac_begin_login_with_password(g_client, user, secret, login_callback, gen);
}

static void event_handler(const rac_event *e, rac_client *);

// ---- entry points: client and login

int ach_available(void) { return 1; }

int ach_init(const char *data_dir)
{
    if (g_client)
        return 0;
    int n = snprintf(g_session_path, sizeof g_session_path, "%sretroachievements.txt", data_dir ? data_dir : "");
    if (n < 0 || (size_t)n >= sizeof g_session_path) {
        g_session_path[0] = 0;
        return -1;
    }
    if (!g_queue_mutex && !(g_queue_mutex = SDL_CreateMutex()))
        return -1;
    SDL_LockMutex(g_queue_mutex);
    g_shutting_down = 0;
    SDL_UnlockMutex(g_queue_mutex);
    g_client_gen++;
    const char *why = nullptr;
    if (!http_init(&why))
        printf("[ra] %s: RetroAchievements cannot connect\n", why ? why : "");
    if (!g_host[0]) {
        const char *env = getenv("CORVANTA_RA_HOST");
        if (env && *env)
            ach_set_service_host(env);
    }
    rac_set_host(g_host[0] ? g_host : nullptr);
    g_client = rac_create(read_memory, server_call);
    if (!g_client)
        return -1;
    rac_enable_logging(g_client, 3, log_message);
    rac_set_event_handler(g_client, event_handler);
    rac_set_hardcore_enabled(g_client, g_hardcore_wanted);
    char clause[64] = "";
    rac_get_user_agent_clause(g_client, clause, sizeof clause);
    snprintf(g_user_agent, sizeof g_user_agent, "CorvantaPort/1.0 %s", clause);
    reset_state();
    g_game_request_pending = g_game_request_valid;
    char user[512], line2[512];
    if (read_login_file(user, sizeof user, line2, sizeof line2)) {
        char token[256] = "";
        if (!(user[0] && g_store->available() && g_store->lookup(user, token, sizeof token)))
            copy(token, sizeof token, line2);
        if (user[0] && token[0]) {
            char u[128];
            copy(u, sizeof u, user);
            g_token_saved = 1;
            begin_login(u, token, 1);
            memset(token, 0, sizeof token);
        }
        memset(line2, 0, sizeof line2);
    }
    return 0;
}

void ach_shutdown(void)
{
    if (g_queue_mutex) {
        SDL_LockMutex(g_queue_mutex);
        g_shutting_down = 1;
        ach_job *j = g_done_head;
        g_done_head = g_done_tail = nullptr;
        SDL_UnlockMutex(g_queue_mutex);
        while (j) {
            ach_job *next = j->next;
            job_free(j);
            j = next;
        }
    }
    rac_destroy(g_client);
    g_client = nullptr;
    g_client_gen++;
    reset_state();
}

void ach_login(const char *user, const char *password)
{
    if (!g_client)
        return;
    if (!user || !*user || !password || !*password) {
        g_login_state = 2;
        copy(g_login_error, sizeof g_login_error, "a user name and password are required");
        return;
    }
    begin_login(user, password, 0);
}

void ach_logout(void)
{
    if (g_client) {
        rac_logout(g_client);
        cancel_load();
        g_offline = 0;
        g_game_request_pending = g_game_request_valid;
        g_server_error[0] = 0;
    }
    g_login_error[0] = 0;
    g_login_state = 0;
    g_login_user[0] = 0;
    g_token_saved = 0;
    if (g_session_path[0])
        session_delete();
}

int ach_logged_in(void) { return g_client && rac_get_user_info(g_client); }

const char *ach_username(void)
{
    const rac_user *u = g_client ? rac_get_user_info(g_client) : nullptr;
    return u && u->username ? u->username : "";
}

int ach_token_saved(void) { return g_token_saved; }

// ---- game

static const char *base_name(const char *path)
{
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            b = p + 1;
    return b;
}

static void load_callback(int result, const char *error, rac_client *, void *data)
{
    if ((int)(intptr_t)data != g_load_gen)
        return;
    g_load_in_progress = 0;
    free_rom();
    if (result == RAC_OK) {
        g_game_error[0] = g_server_error[0] = 0;
        g_game_state = 0;
        const rac_game *g = rac_get_game_info(g_client);
        rac_game_summary s;
        rac_get_user_game_summary(g_client, &s);
        toast_push(g && g->title && g->title[0] ? g->title : g_game_title,
                   "%u of %u achievements unlocked, %u points", s.num_unlocked_achievements,
                   s.num_core_achievements, s.points_unlocked);
    } else if (result == RAC_NO_GAME_LOADED) {
        g_game_state = 2;
        copy(g_game_error, sizeof g_game_error, "this ROM is not in the RetroAchievements database");
        toast_push("RetroAchievements", "this ROM is not in the database");
    } else if (result == RAC_ABORTED) {
        g_game_state = 0;
    } else if (result == RAC_LOGIN_REQUIRED) {
        g_game_state = 0;
        g_game_request_pending = 1;
    } else {
        g_game_state = 2;
        snprintf(g_game_error, sizeof g_game_error, "could not load the achievement set: %s",
                 error ? error : rac_error_str(result));
    }
}

static void start_pending_load(void)
{
    if (!g_client || !g_game_request_pending || g_load_in_progress || !rac_get_user_info(g_client))
        return;
    g_game_request_pending = 0;
    FILE *f = nes_fopen(g_game_path, "rb");
    uint8_t *data = nullptr;
    long size = -1;
    if (f && fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) > 0 && size <= 0x7fffffff &&
        fseek(f, 0, SEEK_SET) == 0 && (data = (uint8_t *)malloc((size_t)size)) &&
        fread(data, 1, (size_t)size, f) == (size_t)size) {
        fclose(f);
        free_rom();
        g_rom_data = data;
        g_load_gen++;
        g_game_state = 1;
        g_game_error[0] = 0;
        g_load_in_progress = 1;
        rac_begin_identify_and_load_game(g_client, 7, g_game_path, g_rom_data, (size_t)size, load_callback,
                                         (void *)(intptr_t)g_load_gen);
        return;
    }
    if (f)
        fclose(f);
    free(data);
    g_game_state = 2;
    snprintf(g_game_error, sizeof g_game_error, "could not read %.200s", base_name(g_game_path));
}

static void ach_unload_game(void)
{
    g_load_gen++;
    g_game_request_pending = g_game_request_valid = g_load_in_progress = g_game_state = 0;
    g_game_error[0] = g_game_title[0] = g_game_path[0] = 0;
    if (g_client)
        rac_unload_game(g_client);
    free_rom();
}

void ach_load_game(const char *path, const char *title)
{
    if (!path || !*path) {
        ach_unload_game();
        return;
    }
    copy(g_game_path, sizeof g_game_path, path);
    copy(g_game_title, sizeof g_game_title, title && *title ? title : base_name(path));
    g_load_gen++;
    g_game_request_valid = g_game_request_pending = 1;
    g_load_in_progress = g_game_state = 0;
    g_game_error[0] = 0;
    start_pending_load();
}

int ach_game_loaded(void) { return g_client && rac_is_game_loaded(g_client); }

void ach_reset(void)
{
    if (g_client)
        rac_reset(g_client);
}

void ach_frame(void)
{
    if (g_client)
        rac_do_frame(g_client);
}

void ach_set_hardcore(int on)
{
    g_hardcore_wanted = on ? 1 : 0;
    if (g_client)
        rac_set_hardcore_enabled(g_client, g_hardcore_wanted);
}

int ach_hardcore(void) { return g_client ? rac_get_hardcore_enabled(g_client) : g_hardcore_wanted; }

int ach_take_reset_request(void)
{
    int r = g_reset_request;
    g_reset_request = 0;
    return r;
}

static void event_handler(const rac_event *e, rac_client *)
{
    switch (e->type) {
    case RAC_EVENT_ACHIEVEMENT_TRIGGERED:
        if (e->achievement)
            toast_push("Achievement Unlocked", "%s (+%u)", e->achievement->title ? e->achievement->title : "",
                       e->achievement->points);
        break;
    case RAC_EVENT_LEADERBOARD_STARTED:
        if (e->leaderboard)
            toast_push("Leaderboard attempt started", "%s", e->leaderboard->title ? e->leaderboard->title : "");
        break;
    case RAC_EVENT_LEADERBOARD_SUBMITTED:
        if (e->leaderboard) {
            const char *t = e->leaderboard->title ? e->leaderboard->title : "";
            if (e->leaderboard->tracker_value && e->leaderboard->tracker_value[0])
                toast_push("Leaderboard submitted", "%s: %s", t, e->leaderboard->tracker_value);
            else
                toast_push("Leaderboard submitted", "%s", t);
        }
        break;
    case RAC_EVENT_RESET:
        g_reset_request = 1;
        break;
    case RAC_EVENT_GAME_COMPLETED: {
        const rac_game *g = rac_get_game_info(g_client);
        toast_push("Mastered!", "%s: every achievement unlocked", g && g->title && g->title[0] ? g->title : g_game_title);
        break;
    }
    case RAC_EVENT_SERVER_ERROR: {
        const char *msg = e->server_error && e->server_error->error_message ? e->server_error->error_message
                                                                            : "unknown error";
        if (e->server_error && e->server_error->api && e->server_error->api[0])
            snprintf(g_server_error, sizeof g_server_error, "%s (%s)", msg, e->server_error->api);
        else
            copy(g_server_error, sizeof g_server_error, msg);
        toast_push("Server error", "%s", msg);
        break;
    }
    case RAC_EVENT_DISCONNECTED:
        g_offline = 1;
        toast_push("Offline", "unlocks will be sent when the connection returns");
        break;
    case RAC_EVENT_RECONNECTED:
        g_offline = 0;
        toast_push("Reconnected", "pending unlocks have been sent");
        break;
    default:
        break;
    }
}

// ---- pump, notices, status

void ach_pump(void)
{
    if (g_queue_mutex) {
        SDL_LockMutex(g_queue_mutex);
        ach_job *j = g_done_head;
        g_done_head = g_done_tail = nullptr;
        SDL_UnlockMutex(g_queue_mutex);
        while (j) {
            ach_job *next = j->next;
            if (g_client && j->client_gen == g_client_gen) {
                rac_server_response r = {j->answer ? j->answer : "", j->answer_len, j->status};
                j->callback(&r, j->callback_data);
            }
            job_free(j);
            j = next;
        }
    }
    if (g_client) {
        rac_idle(g_client);
        start_pending_load();
    }
    if (g_toast_count == 0) {
        g_toast_showing = 0;
        return;
    }
    Uint64 now = clock_now();
    if (!g_toast_showing) {
        g_toast_showing = 1;
        g_toast_started = now;
        return;
    }
    if ((double)(now - g_toast_started) / clock_rate() >= 4.5) {
        g_toast_head = (g_toast_head + 1) % 16;
        g_toast_count--;
        if (g_toast_count)
            g_toast_started = now;
        else
            g_toast_showing = 0;
    }
}

int ach_toast(char *title, int title_size, char *text, int text_size, double *age)
{
    if (!g_toast_showing || g_toast_count == 0)
        return 0;
    const toast_rec *t = &g_toasts[g_toast_head];
    if (title && title_size > 0)
        snprintf(title, (size_t)title_size, "%s", t->title);
    if (text && text_size > 0)
        snprintf(text, (size_t)text_size, "%s", t->text);
    if (age)
        *age = (double)(clock_now() - g_toast_started) / clock_rate();
    return 1;
}

const char *ach_status(void)
{
    const rac_user *u = g_client ? rac_get_user_info(g_client) : nullptr;
    if (!g_client) {
        copy(g_status, sizeof g_status, "RetroAchievements client is not running");
    } else if (g_offline) {
        copy(g_status, sizeof g_status, "Offline: unlocks will be sent when the connection returns");
    } else if (g_server_error[0]) {
        snprintf(g_status, sizeof g_status, "Server error: %s", g_server_error);
    } else if (u && rac_is_game_loaded(g_client)) {
        const rac_game *g = rac_get_game_info(g_client);
        rac_game_summary s;
        rac_get_user_game_summary(g_client, &s);
        snprintf(g_status, sizeof g_status, "Logged in as %s - %s: %u/%u achievements, %u points", shown_name(u),
                 g && g->title && g->title[0] ? g->title : g_game_title, s.num_unlocked_achievements,
                 s.num_core_achievements, s.points_unlocked);
    } else if (u && g_game_state == 1) {
        snprintf(g_status, sizeof g_status, "Logged in as %s (%u points) - identifying %s...", shown_name(u),
                 user_points(u), g_game_title);
    } else if (u && g_game_state == 2) {
        snprintf(g_status, sizeof g_status, "Logged in as %s (%u points) - %s", shown_name(u), user_points(u),
                 g_game_error);
    } else if (u) {
        snprintf(g_status, sizeof g_status, "Logged in as %s (%u points) - no game loaded", shown_name(u),
                 user_points(u));
    } else if (g_login_state == 1) {
        if (g_login_user[0])
            snprintf(g_status, sizeof g_status, "Logging in as %s...", g_login_user);
        else
            copy(g_status, sizeof g_status, "Logging in...");
    } else if (g_login_state == 2) {
        snprintf(g_status, sizeof g_status, "Login failed: %s", g_login_error);
    } else {
        copy(g_status, sizeof g_status, "Not logged in");
    }
    return g_status;
}

int ach_game_progress(int *unlocked, int *total, int *points)
{
    if (!g_client || !rac_is_game_loaded(g_client)) {
        if (unlocked) *unlocked = 0;
        if (total) *total = 0;
        if (points) *points = 0;
        return 0;
    }
    rac_game_summary s;
    rac_get_user_game_summary(g_client, &s);
    if (unlocked) *unlocked = (int)s.num_unlocked_achievements;
    if (total) *total = (int)s.num_core_achievements;
    if (points) *points = (int)s.points_unlocked;
    return 1;
}
