// On-screen touch controls: a D-pad cross, A and B buttons, SELECT, START
// and a MENU pill, drawn translucent over the picture; each finger keeps the
// control it first touched; the pressed controls become pad bits.
#pragma once
#include <SDL.h>

// touchpad.cpp
void touchpad_enable(int on);
int touchpad_enabled(void);
int touchpad_visible(void);
void touchpad_release_all(void);
int touchpad_buttons(void);
int touchpad_handle_event(const SDL_Event *e, int out_w, int out_h, int playing);
void touchpad_draw(SDL_Renderer *r, int out_w, int out_h);
int touchpad_selftest(void);
