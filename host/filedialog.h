// The cartridge file dialog: on Linux an external picker (zenity or
// kdialog, whichever is on PATH) run with a fixed argument list; the chosen
// path is read from its standard output.
#pragma once
#include <SDL.h>
#include <cstddef>

// filedialog.cpp
int file_dialog_available(void);
int file_dialog_open(SDL_Window *window, char *out, size_t size);
