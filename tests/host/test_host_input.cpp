// Input devices on SDL's virtual joysticks: thresholds of the triggers and
// the stick, the plain-joystick layout, arrival twice, removal, the ignore
// lists, the summary and the pad-button names.
#include "host_fixture.h"

namespace {

// Attaches virtual joysticks, moves their axes, hats and buttons, and checks what the input layer
// makes of them. Devices are attached first; then either input_init finds them or an arrival event
// goes to input_handle_event. read_pad brings SDL's state up to date and returns one byte: A 1, B
// 2, Select 4, Start 8, up 0x10, down 0x20, left 0x40, right 0x80. SDL's device list and event
// queue belong to the whole process, so setup and teardown close the input layer and empty the
// queue.
class Input : public ::testing::Test {
protected:
    std::vector<int> attached;   // device instance ids we attached
    void SetUp() override
    {
        // Without this hint SDL may discard joystick input while the program has no focused
        // window.
        SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
        // Both lists are emptied, because IgnoreLists leaves them set and hints last beyond a
        // test.
        SDL_SetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES", "");
        SDL_SetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", "");
        input_shutdown();
        config_defaults();
        drain();
    }
    void TearDown() override
    {
        input_shutdown();
        // Detaches from the end: removing a device shifts the indexes after it, and the last one
        // has none after it.
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        drain();
    }
    static void drain(void)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    // With this type and the full sets of axes and buttons SDL maps the device as a game
    // controller, its raw numbers equal to the SDL_CONTROLLER_ constants. The result is a device
    // index, which is valid only until devices come or go.
    int attach_controller(void)
    {
        int idx = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                            SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(idx, 0) << SDL_GetError();
        return idx;
    }
    // The unknown type gives SDL no reason to map the device as a controller, so it takes the
    // plain-joystick path. The vendor and product ids matter to the ignore lists.
    int attach_plain(int buttons, int hats, u16 vendor = 0, u16 product = 0)
    {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = 2;
        d.nbuttons = (Uint16)buttons;
        d.nhats = (Uint16)hats;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = "Plain Stick";
        int idx = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(idx, 0) << SDL_GetError();
        return idx;
    }
    // SDL finds only opened joysticks by instance id, so this gives null until input_init or an
    // arrival event has opened the device.
    static SDL_Joystick *joy(int idx)
    {
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    }
    static int read_pad(void)
    {
        // Values set on a virtual joystick take effect at the next update, so reading without one
        // would return the old state.
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        return input_read(cfg.keys, cfg.pads);
    }
};

TEST_F(Input, TriggerAndStickThresholds)
{
    int idx = attach_controller();
    input_init();
    ASSERT_EQ(input_controller_count(), 1);
    SDL_Joystick *j = joy(idx);
    ASSERT_NE(j, nullptr);
    SDL_GameController *gc = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(j));
    cfg.pads[0] = 100;   // A on the left trigger
    // The mapping scales the raw axis -32768..32767 to 0..32767; the raw
    // values that give exactly 16,000 and 16,001 are searched for.
    int seen = 0;
    // The scaled value is about (raw + 32768) / 2, which puts 16,000 near raw -768, inside this
    // range.
    for (int raw = -800; raw <= -700; raw++) {
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, (Sint16)raw);
        int pad = read_pad();
        int v = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        if (v == 16000) {
            EXPECT_EQ(pad & 1, 0) << "16,000 is not pressed";
            seen |= 1;
        } else if (v == 16001) {
            EXPECT_EQ(pad & 1, 1) << "16,001 is pressed";
            EXPECT_EQ(input_held(SDLK_UNKNOWN, 100), 1);
            seen |= 2;
            break;
        }
    }
    // Bit 1 stands for 16,000 met and bit 2 for 16,001. Without this check a changed mapping could
    // skip both values and the loop would test nothing.
    ASSERT_EQ(seen, 3);
    int pad;
    // The loop stopped with the left trigger just past its threshold, and it is still there; the
    // right one (101) was never moved.
    EXPECT_EQ(input_held(SDLK_UNKNOWN, 100), 1);
    EXPECT_EQ(input_held(SDLK_UNKNOWN, 101), 0);

    struct stick_case {
        int x, y, bits;
    };
    // The limit itself does not count: 10,000 is centred and 10,001 is pressed. The axes are
    // judged separately, so left and down together give 0x40 + 0x20 = 0x60.
    const stick_case cases[] = {
        {-10000, 0, 0}, {-10001, 0, 0x40}, {10000, 0, 0}, {10001, 0, 0x80},
        {0, -10001, 0x10}, {0, 10001, 0x20}, {-10001, 10001, 0x60},
    };
    for (const stick_case &c : cases) {
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, (Sint16)c.x);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, (Sint16)c.y);
        pad = read_pad();
        ASSERT_EQ(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX), c.x);
        // The mask leaves out bit 0, because the left trigger still holds A.
        EXPECT_EQ(pad & 0xF0, c.bits) << c.x << "," << c.y;
    }
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 0);
    // buttons through the bindings: B on X (2), Start on Start (6)
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    // B (2) and Start (8) make 0x0A; A is masked out again for the same reason.
    EXPECT_EQ(read_pad() & 0x0E, 0x0A);
}

TEST_F(Input, PlainJoystickLayout)
{
    int two = attach_plain(2, 1);
    input_init();
    ASSERT_EQ(input_controller_count(), 1);
    EXPECT_STREQ(input_controller_summary(), "Plain Stick (generic)");
    SDL_Joystick *j = joy(two);
    SDL_JoystickSetVirtualButton(j, 0, 1);
    EXPECT_EQ(read_pad(), 0x01);
    SDL_JoystickSetVirtualButton(j, 0, 0);
    // read_pad is compared as a whole byte here, so each control is released before the next one
    // is tried.
    SDL_JoystickSetVirtualButton(j, 1, 1);
    EXPECT_EQ(read_pad(), 0x02);
    SDL_JoystickSetVirtualButton(j, 1, 0);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFTUP);
    EXPECT_EQ(read_pad(), 0x50);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(j, 0, 10001);
    EXPECT_EQ(read_pad(), 0x80);
    // Both joysticks feed the same byte, so a stick left at the right would add 0x80 to the
    // reading taken with the second device.
    SDL_JoystickSetVirtualAxis(j, 0, 0);

    int eight = attach_plain(8, 0);
    // The lambda is called on the spot. Its event is static, so the pointer it returns stays valid
    // during the call.
    input_handle_event([&] {
        static SDL_Event e;
        e.type = SDL_JOYDEVICEADDED;
        e.jdevice.which = eight;
        return &e;
    }());
    ASSERT_EQ(input_controller_count(), 2);
    SDL_Joystick *k = joy(eight);
    SDL_JoystickSetVirtualButton(k, 2, 1);   // B as well
    SDL_JoystickSetVirtualButton(k, 6, 1);   // Select
    SDL_JoystickSetVirtualButton(k, 7, 1);   // Start
    EXPECT_EQ(read_pad(), 0x0E);
    EXPECT_EQ(input_held(SDLK_UNKNOWN, 6), 0);   // plain joysticks are no hotkey source
}

TEST_F(Input, ArrivalTwiceRemovalAndReturn)
{
    int idx = attach_controller();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_JOYDEVICEADDED;
    e.jdevice.which = idx;
    // SDL announces a controller twice, once as a joystick and once as a controller; the second
    // event must not open it again.
    input_handle_event(&e);
    SDL_zero(e);
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = idx;
    input_handle_event(&e);
    EXPECT_EQ(input_controller_count(), 1);
    EXPECT_STREQ(input_controller_summary(), "Virtual Controller");

    // Arrival events carry a device index but removal events carry the instance id. It has to be
    // fetched before the detach, after which the index no longer refers to this device.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(idx);
    ASSERT_EQ(SDL_JoystickDetachVirtual(idx), 0);
    SDL_zero(e);
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = id;
    input_handle_event(&e);
    EXPECT_EQ(input_controller_count(), 0);
    EXPECT_STREQ(input_controller_summary(), "none detected");

    idx = attach_controller();
    SDL_zero(e);
    e.type = SDL_CONTROLLERDEVICEADDED;
    e.cdevice.which = idx;
    input_handle_event(&e);
    EXPECT_EQ(input_controller_count(), 1);
}

TEST_F(Input, SummaryNamesTwoDevices)
{
    attach_controller();
    attach_controller();
    attach_controller();
    attach_plain(4, 0);
    input_init();
    EXPECT_EQ(input_controller_count(), 4);
    // Two names are spelled out and the rest counted: 4 - 2 = 2.
    EXPECT_STREQ(input_controller_summary(), "Virtual Controller, Virtual Controller +2 more");
}

TEST_F(Input, IgnoreLists)
{
    struct list_case {
        const char *list;
        int listed;
    };
    // Blanks before an entry and empty entries are skipped, but a blank after an entry spoils it.
    // Ids must match to the end, so 0x12050 is not taken for 0x1205, and a null list counts as
    // empty.
    const list_case cases[] = {
        {"0x28de/0x1205", 1},
        {"0x28DE/0x1205", 1},              // case is ignored
        {"0x1111/0x2222, 0x28de/0x1205", 1},
        {"0x28de/0x1205 ,0x1111/0x2222", 0},   // a space before the comma
        {"0x28de/0x12050", 0},
        {"", 0},
        {nullptr, 0},
        {",,, ,0x28de/0x1205", 1},
    };
    for (const list_case &c : cases)
        EXPECT_EQ(input_listed(c.list, 0x28de, 0x1205), c.listed) << (c.list ? c.list : "(none)");

    SDL_SetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x28DE/0x1205");
    attach_plain(4, 0, 0x28de, 0x1205);
    attach_plain(4, 0, 0x1111, 0x2222);
    input_init();
    EXPECT_EQ(input_controller_count(), 1);
    // Closed and opened again, so that input_init goes through the attached devices under the new
    // hint. The ignore hint stays set, so both lists now name the same device and one device must
    // still remain.
    input_shutdown();
    SDL_SetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", "0x28de/0x1205");
    input_init();
    EXPECT_EQ(input_controller_count(), 1);
    EXPECT_STREQ(input_controller_summary(), "Plain Stick (generic)");
}

TEST(PadNames, Table)
{
    EXPECT_STREQ(input_pad_name(100), "LT");
    EXPECT_STREQ(input_pad_name(101), "RT");
    EXPECT_STREQ(input_pad_name(13), "D-pad Left");
    EXPECT_STREQ(input_pad_name(-1), "none");
    // SDL's controller buttons end at 20, so 21 is the first number without a name.
    EXPECT_STREQ(input_pad_name(21), "none");
    EXPECT_EQ(input_pad_from_name("lb"), 9);
    EXPECT_EQ(input_pad_from_name("D-PAD UP"), 11);
    EXPECT_EQ(input_pad_from_name("leftshoulder"), 9);   // SDL's own name
    EXPECT_EQ(input_pad_from_name("dpdown"), 12);
    EXPECT_EQ(input_pad_from_name("none"), -1);
    // An unknown name gives the same -1 as none.
    EXPECT_EQ(input_pad_from_name("wheel"), -1);
    s32 codes[8];
    input_default_pads(codes);
    // In the order A, B, Select, Start, up, down, left, right: buttons A, X, Back and Start, then
    // the four of the D-pad.
    const s32 want[8] = {0, 2, 4, 6, 11, 12, 13, 14};
    EXPECT_EQ(memcmp(codes, want, sizeof want), 0);
}

}  // namespace
