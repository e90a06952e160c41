// The achievements client.
#pragma once

// Declares plain functions with no handle argument, so callers in a process address one shared
// client; results come back as ints, returned strings or through caller pointers, with buffer
// sizes passed for text.
int ach_available(void);
int ach_init(const char *data_dir);
void ach_shutdown(void);
void ach_set_hardcore(int on);
int ach_hardcore(void);
void ach_pump(void);
void ach_frame(void);
void ach_reset(void);
int ach_take_reset_request(void);
void ach_load_game(const char *path, const char *title);
void ach_login(const char *user, const char *password);
void ach_logout(void);
int ach_logged_in(void);
const char *ach_username(void);
int ach_token_saved(void);
const char *ach_status(void);
int ach_game_progress(int *unlocked, int *total, int *points);
int ach_toast(char *title, int title_size, char *text, int text_size, double *age);
