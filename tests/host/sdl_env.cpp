// SDL for the host tests: the dummy video driver (no display needed) with
// the event, keyboard, clipboard and game-controller parts.
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>

namespace {

class SdlEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

::testing::Environment *const sdl_env = ::testing::AddGlobalTestEnvironment(new SdlEnv);

}  // namespace
