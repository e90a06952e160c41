// The self-updater.
#pragma once

struct update_status {
    int state;   // 0 idle, 1 checking, 2 informational, 3 newer release, 4 installing, 5 installed, 6 failed
    int can_install;
    char version[64];
    char page[256];
    char message[400];
};

void update_set_touch(int touch);
int update_selftest(const char *version, const char *const *args);
int update_restart(char **argv);
void update_poll(update_status *out);
void update_check(void);
void update_install(void);
const char *update_version(void);
const char *update_edition(void);
