// Display sync. This platform has no frame-latency control, no wait for
// the display's vertical blank and no scan-out prediction: every query
// reports 0 and pacing uses its timer or a vsynced present.
#include "host/host.h"

int gpu_sync_init(SDL_Renderer *) { return 0; }
int gpu_sync_vblank_init(SDL_Window *) { return 0; }
int gpu_sync_wait_vblank(void) { return 0; }
void gpu_sync_timer_begin(void) {}   // SDL_Delay(1) already sleeps about 1 ms here
void gpu_sync_timer_end(void) {}
int gpu_sync_deadline(double *) { return 0; }
