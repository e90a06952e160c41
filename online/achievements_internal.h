// Seams of the achievements bridge for the tests.
#pragma once
#include <cstdint>

// Where the login token is kept. Each function returns 1 on success;
// lookup copies the token into buf (size bytes).
struct ach_token_store {
    int (*available)(void);
    int (*save)(const char *user, const char *token);
    int (*lookup)(const char *user, char *buf, int size);
    void (*forget)(const char *user);
};

// achievements.cpp
void ach_set_token_store(const ach_token_store *store);   // NULL: the desktop's secret service
void ach_set_service_host(const char *host);              // NULL: CORVANTA_RA_HOST or the default
int ach_game_loaded(void);
void ach_push_notice(const char *title, const char *text);
// The notice timer's clock (counter and counts per second); NULL: SDL's.
void ach_set_clock(uint64_t (*now)(void), uint64_t per_second);
