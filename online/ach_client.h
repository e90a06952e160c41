// A small achievements client over rcheevos' request builders, answer
// parsers, hash and runtime: login, game identification and load, per-frame
// evaluation, unlocks and leaderboard entries. It does no networking: every
// request goes to the server-call function given at creation, and the answer
// comes back through that call's callback. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct rac_client;

struct rac_server_request {
    const char *url;
    const char *post_data;      // NULL: a GET
    const char *content_type;
};

struct rac_server_response {
    const char *body;
    size_t body_length;
    int http_status_code;       // -2: failed here, may be retried; -1: failed for good
};

typedef void (*rac_server_callback)(const rac_server_response *resp, void *callback_data);
typedef void (*rac_server_call_fn)(const rac_server_request *req, rac_server_callback callback,
                                   void *callback_data, rac_client *client);
typedef uint32_t (*rac_read_memory_fn)(uint32_t address, uint8_t *buffer, uint32_t num_bytes, rac_client *client);
typedef void (*rac_callback)(int result, const char *error_message, rac_client *client, void *userdata);
typedef void (*rac_log_fn)(const char *message, const rac_client *client);

struct rac_user {
    const char *display_name;
    const char *username;
    const char *token;
    uint32_t score;
    uint32_t score_softcore;
};

struct rac_game {
    uint32_t id;
    const char *title;
    const char *hash;
};

struct rac_game_summary {
    uint32_t num_core_achievements;
    uint32_t num_unlocked_achievements;
    uint32_t points_core;
    uint32_t points_unlocked;
};

struct rac_achievement {
    const char *title;
    uint32_t id;
    uint32_t points;
};

struct rac_leaderboard {
    const char *title;
    const char *tracker_value;
    uint32_t id;
};

struct rac_server_error {
    const char *error_message;
    const char *api;
    int result;
};

struct rac_event {
    uint32_t type;
    const rac_achievement *achievement;
    const rac_leaderboard *leaderboard;
    const rac_server_error *server_error;
};

typedef void (*rac_event_handler)(const rac_event *event, rac_client *client);

enum {
    RAC_EVENT_ACHIEVEMENT_TRIGGERED = 1,
    RAC_EVENT_LEADERBOARD_STARTED = 2,
    RAC_EVENT_LEADERBOARD_SUBMITTED = 4,
    RAC_EVENT_RESET = 14,
    RAC_EVENT_GAME_COMPLETED = 15,
    RAC_EVENT_SERVER_ERROR = 16,
    RAC_EVENT_DISCONNECTED = 17,
    RAC_EVENT_RECONNECTED = 18,
};

enum {
    RAC_OK = 0,
    RAC_API_FAILURE = -27,
    RAC_LOGIN_REQUIRED = -28,
    RAC_NO_GAME_LOADED = -29,
    RAC_ABORTED = -31,
    RAC_NO_RESPONSE = -32,
    RAC_ACCESS_DENIED = -33,
    RAC_INVALID_CREDENTIALS = -34,
    RAC_EXPIRED_TOKEN = -35,
};

rac_client *rac_create(rac_read_memory_fn read_memory, rac_server_call_fn server_call);
void rac_destroy(rac_client *c);
void rac_enable_logging(rac_client *c, int level, rac_log_fn fn);
void rac_set_event_handler(rac_client *c, rac_event_handler fn);
void rac_set_hardcore_enabled(rac_client *c, int on);
int rac_get_hardcore_enabled(const rac_client *c);
size_t rac_get_user_agent_clause(rac_client *c, char *buf, size_t size);
void rac_begin_login_with_password(rac_client *c, const char *user, const char *password, rac_callback cb,
                                   void *userdata);
void rac_begin_login_with_token(rac_client *c, const char *user, const char *token, rac_callback cb,
                                void *userdata);
void rac_logout(rac_client *c);
const rac_user *rac_get_user_info(const rac_client *c);
void rac_begin_identify_and_load_game(rac_client *c, uint32_t console, const char *path, const uint8_t *data,
                                      size_t size, rac_callback cb, void *userdata);
void rac_unload_game(rac_client *c);
int rac_is_game_loaded(const rac_client *c);
const rac_game *rac_get_game_info(const rac_client *c);
void rac_get_user_game_summary(const rac_client *c, rac_game_summary *out);
void rac_reset(rac_client *c);
void rac_do_frame(rac_client *c);
void rac_idle(rac_client *c);
const char *rac_error_str(int result);
void rac_set_host(const char *host);
