// What the loop needs of the menu in its smallest form: a menu that
// resumes the game, the tab refreshes the cartridge and slot code call,
// and the self-test dispatch.
#include "host/host.h"

double now_ms(void)
{
    static Uint64 freq;
    if (!freq)
        freq = SDL_GetPerformanceFrequency();
    return (double)SDL_GetPerformanceCounter() * 1000.0 / (double)freq;
}

void open_menu(void)
{
    state = 0;
    paused = 0;
    audio_out_clear();
}

void draw_menu(void)
{
    if (!renderer)
        return;
    if (rom_ok)
        draw_game_ex(1);
    else {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 160);
    SDL_RenderFillRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

int menu_event(const SDL_Event *e)
{
    int go = 0;
    if (e->type == SDL_KEYDOWN && !e->key.repeat)
        go = e->key.keysym.sym == SDLK_RETURN || e->key.keysym.sym == SDLK_ESCAPE ||
             e->key.keysym.sym == SDLK_SPACE;
    if (e->type == SDL_CONTROLLERBUTTONDOWN)
        go = e->cbutton.button == SDL_CONTROLLER_BUTTON_START ||
             e->cbutton.button == SDL_CONTROLLER_BUTTON_A;
    if (go && rom_ok) {
        start_game();
        return 1;
    }
    return 0;
}

void refresh_rom_tab(void) {}
void refresh_play_tab(void) {}

int selftest_dispatch(const host_options *)
{
    fprintf(stderr, "self-tests are not part of this build yet\n");
    return 1;
}
