// Stand-in for the achievements client until it is built: the behaviour
// with the service switched off. Nothing here
// talks to the network.
#include <cstdio>
#include <cstring>
#include "online/achievements.h"

static char status_text[512] = "achievements are not available in this build";

int ach_available(void) { return 0; }
int ach_init(const char *) { return -1; }
void ach_shutdown(void) {}
void ach_set_hardcore(int) {}
int ach_hardcore(void) { return 0; }
void ach_pump(void) {}
void ach_frame(void) {}
void ach_reset(void) {}
int ach_take_reset_request(void) { return 0; }
void ach_load_game(const char *, const char *) {}
void ach_login(const char *, const char *) {}
void ach_logout(void) {}
int ach_logged_in(void) { return 0; }
const char *ach_username(void) { return ""; }
int ach_token_saved(void) { return 0; }
const char *ach_status(void) { return status_text; }

int ach_game_progress(int *unlocked, int *total, int *points)
{
    *unlocked = *total = *points = 0;
    return 0;
}

int ach_toast(char *, int, char *, int, double *) { return 0; }
