// Stand-in for the updater and the achievements client until they are
// built: the behaviour of both with the service switched off. Nothing here
// talks to the network.
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <unistd.h>
#include "online/achievements.h"
#include "online/update.h"

extern char **environ;

static char status_text[512] = "achievements are not available in this build";

void update_set_touch(int) {}

int update_selftest(const char *, const char *const *args)
{
    printf("update: the updater is not part of this build\n");
    return args ? 1 : 0;
}

// Starts the program file again with the same arguments, as an argument
// vector (never through a shell), without waiting.
int update_restart(char **argv)
{
    if (!argv || !argv[0])
        return 0;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 0;
    self[n] = 0;
    pid_t pid;
    return posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0;
}

void update_poll(update_status *out)
{
    memset(out, 0, sizeof *out);
}

void update_check(void) {}
void update_install(void) {}
const char *update_version(void) { return "0.0.0"; }
const char *update_edition(void) { return "Linux"; }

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
