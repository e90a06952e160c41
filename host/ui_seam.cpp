// The program's millisecond clock, from the high-resolution counter.
#include "host/host.h"

double now_ms(void)
{
    static Uint64 freq;
    if (!freq)
        freq = SDL_GetPerformanceFrequency();
    return (double)SDL_GetPerformanceCounter() * 1000.0 / (double)freq;
}
