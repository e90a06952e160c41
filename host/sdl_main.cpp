// Process entry: SDL_main (startup.cpp) holds the program.
#include "host/host.h"

int main(int argc, char **argv) { return SDL_main(argc, argv); }
