// Input devices: keyboard, game controllers and plain joysticks read into
// the pad byte, hot-plugging, and the names of pad buttons.
#include <cstring>
#include <strings.h>
#include "host/host.h"

// Merges the keyboard and up to eight controllers and eight plain joysticks into one eight-bit
// mask, in which any of them can press a button. The startup scan and device-added events pass a
// device index to open_device, which fills pads or sticks; removal events pass an instance id to
// close_instance. Both then rebuild the cached summary text. input_read and input_held poll SDL's
// current state through those two tables, so the answers change only as SDL's events are pumped.
static SDL_GameController *pads[8];
static int npads;
static SDL_Joystick *sticks[8];
static int nsticks;
static char summary[240] = "none detected";

// Codes 0 to 20 are SDL's own controller button numbers. SDL reports the triggers as axes, so they
// get 100 and 101, outside that range.
struct pad_name_row {
    int code;
    const char *name;
};

static const pad_name_row pad_names[23] = {
    {0, "A"}, {1, "B"}, {2, "X"}, {3, "Y"}, {4, "Back"}, {5, "Guide"}, {6, "Start"},
    {7, "LS"}, {8, "RS"}, {9, "LB"}, {10, "RB"}, {100, "LT"}, {101, "RT"},
    {11, "D-pad Up"}, {12, "D-pad Down"}, {13, "D-pad Left"}, {14, "D-pad Right"},
    {15, "Misc"}, {16, "Paddle 1"}, {17, "Paddle 2"}, {18, "Paddle 3"}, {19, "Paddle 4"},
    {20, "Touchpad"},
};

const char *input_pad_name(int code)
{
    for (const pad_name_row &r : pad_names)
        if (r.code == code)
            return r.name;
    return "none";
}

// The table's names are tried first, ignoring case, then SDL's own button names: "lt" gives 100
// through the table and "dpup" gives 11 through SDL. A name neither knows gives -1, which
// pad_code_down reads as never pressed.
int input_pad_from_name(const char *name)
{
    for (const pad_name_row &r : pad_names)
        if (strcasecmp(r.name, name) == 0)
            return r.code;
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name);
    return b == SDL_CONTROLLER_BUTTON_INVALID ? -1 : (int)b;
}

void input_default_pads(s32 *pad_codes)
{
    // Entry i is the button that sets bit i in input_read, so Back and Start give bits 2 and 3 and
    // the D-pad bits 4 to 7. Only eight entries are written; the rewind and fast-forward entries
    // at 8 and 9 keep their values.
    static const s32 defaults[8] = {0, 2, 4, 6, 11, 12, 13, 14};
    memcpy(pad_codes, defaults, sizeof defaults);
}

int input_listed(const char *list, u16 vendor, u16 product)
{
    if (!list || !*list)
        return 0;
    char dev[16];
    // Entries must match this form over their whole length, in either letter case: vendor 0x1234
    // and product 0xabcd give the 13 characters 0x1234/0xabcd.
    int len = snprintf(dev, sizeof dev, "0x%04x/0x%04x", vendor, product);
    const char *p = list;
    while (*p) {
        while (*p == ' ' || *p == ',')
            p++;
        const char *end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == (size_t)len && strncasecmp(p, dev, n) == 0)
            return 1;
        // Stops on the comma or the final zero. After a trailing comma the next entry has length
        // 0, which matches nothing, and the loop ends.
        p += n;
    }
    return 0;
}

// Names at most two devices, controllers first, and counts the rest: three controllers and one
// joystick show two names and "+2 more".
static void rebuild_summary(void)
{
    int total = npads + nsticks;
    if (total == 0) {
        snprintf(summary, sizeof summary, "none detected");
        return;
    }
    summary[0] = 0;
    int named = 0;
    size_t len = 0;
    for (int i = 0; i < npads && named < 2; i++, named++) {
        const char *n = SDL_GameControllerName(pads[i]);
        len += snprintf(summary + len, sizeof summary - len, "%s%s", named ? ", " : "",
                        n ? n : "controller");
        // snprintf returns the length it wanted, not what fitted. Without the clamp, a long name
        // would put the next write past the buffer and wrap the remaining size.
        if (len >= sizeof summary)
            len = sizeof summary - 1;
    }
    for (int i = 0; i < nsticks && named < 2; i++, named++) {
        const char *n = SDL_JoystickName(sticks[i]);
        len += snprintf(summary + len, sizeof summary - len, "%s%s (generic)", named ? ", " : "",
                        n ? n : "joystick");
        if (len >= sizeof summary)
            len = sizeof summary - 1;
    }
    if (total > named)
        snprintf(summary + len, sizeof summary - len, " +%d more", total - named);
}

// Compares instance ids because they stay with a device while it is connected, whereas device
// indexes shift as others come and go.
static int instance_open(SDL_JoystickID id)
{
    for (int i = 0; i < npads; i++)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id)
            return 1;
    for (int i = 0; i < nsticks; i++)
        if (SDL_JoystickInstanceID(sticks[i]) == id)
            return 1;
    return 0;
}

static void open_device(int index)
{
    if (index < 0 || index >= SDL_NumJoysticks())
        return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // One device can be announced by the startup scan, a joystick event and a controller event.
    // This check keeps it from being opened and stored twice.
    if (id < 0 || instance_open(id))
        return;
    if (SDL_IsGameController(index)) {
        if (npads >= 8)
            return;
        SDL_GameController *gc = SDL_GameControllerOpen(index);
        if (!gc)
            return;
        // pads owns the handle from here until close_instance or input_shutdown closes it.
        pads[npads++] = gc;
        char *map = SDL_GameControllerMapping(gc);
        const char *name = SDL_GameControllerName(gc);
        printf("controller: %s\n  mapping: %s\n", name ? name : "controller", map ? map : "(none)");
        // SDL allocates the mapping string for the caller, so it is released here, after printing.
        SDL_free(map);
    } else {
        u16 vendor = SDL_JoystickGetDeviceVendor(index);
        u16 product = SDL_JoystickGetDeviceProduct(index);
        const char *name = SDL_JoystickNameForIndex(index);
        const char *except = SDL_GetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT");
        int ignored;
        // A filled EXCEPT list takes over: whatever is not on it is ignored and the other list is
        // not read. An ignored joystick is never opened, so it adds no bits in input_read.
        if (except && *except)
            ignored = !input_listed(except, vendor, product);
        else
            ignored = input_listed(SDL_GetHint("SDL_GAMECONTROLLER_IGNORE_DEVICES"), vendor, product);
        if (ignored) {
            printf("joystick left to Steam Input: %s\n", name ? name : "joystick");
            return;
        }
        if (nsticks >= 8)
            return;
        SDL_Joystick *j = SDL_JoystickOpen(index);
        if (!j)
            return;
        sticks[nsticks++] = j;
        printf("joystick (generic layout): %s\n", name ? name : "joystick");
    }
    rebuild_summary();
}

static void close_instance(SDL_JoystickID id)
{
    for (int i = 0; i < npads; i++) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) {
            SDL_GameControllerClose(pads[i]);
            // The last entry fills the hole, so the table stays dense but its order can change:
            // with three pads, removing entry 0 moves entry 2 there. A second removal event for
            // the same id finds no match and closes nothing.
            pads[i] = pads[--npads];
            break;
        }
    }
    for (int i = 0; i < nsticks; i++) {
        if (SDL_JoystickInstanceID(sticks[i]) == id) {
            SDL_JoystickClose(sticks[i]);
            sticks[i] = sticks[--nsticks];
            break;
        }
    }
    rebuild_summary();
}

void input_init(void)
{
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++)
        open_device(i);
    rebuild_summary();
}

void input_shutdown(void)
{
    for (int i = 0; i < npads; i++)
        SDL_GameControllerClose(pads[i]);
    for (int i = 0; i < nsticks; i++)
        SDL_JoystickClose(sticks[i]);
    // With both counts at 0 the polling loops no longer reach the closed handles.
    npads = nsticks = 0;
    rebuild_summary();
}

void input_handle_event(const SDL_Event *e)
{
    switch (e->type) {
    case SDL_JOYDEVICEADDED:
        // In an added event "which" is a device index; in a removed event it is an instance id.
        // That is why the two kinds go to different functions.
        open_device(e->jdevice.which);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        open_device(e->cdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        close_instance(e->jdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_instance(e->cdevice.which);
        break;
    default:
        break;
    }
}

static int pad_code_down(SDL_GameController *gc, int c)
{
    // Trigger axes run from 0 to 32767, so this counts as pressed from just under half travel.
    if (c == 100)
        return SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16000;
    if (c == 101)
        return SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16000;
    if (c >= 0 && c <= 20)
        return SDL_GameControllerGetButton(gc, (SDL_GameControllerButton)c) != 0;
    return 0;
}

// A dead zone of 10000 out of about 32767 hides small drift. SDL's y axis grows downward, so
// negative y is up: x -12000 with y 15000 gives 0x40 and 0x20, together 0x60.
static int stick_bits(int x, int y)
{
    int b = 0;
    if (x < -10000)
        b |= 0x40;
    if (x > 10000)
        b |= 0x80;
    if (y < -10000)
        b |= 0x10;
    if (y > 10000)
        b |= 0x20;
    return b;
}

// Bit i comes from entry i of both binding arrays, for the first eight entries only. Devices are
// ORed together, so opposite directions can both be set in the result.
int input_read(const s32 *keys, const s32 *pad_codes)
{
    int bits = 0;
    int nkeys = 0;
    const u8 *ks = SDL_GetKeyboardState(&nkeys);
    for (int i = 0; i < 8; i++) {
        // Bindings are layout-dependent keycodes, while the state array is indexed by scancode, so
        // each is translated on every call. Scancode 0 means the key is unknown and counts as up.
        SDL_Scancode sc = SDL_GetScancodeFromKey(keys[i]);
        if (sc != 0 && (int)sc < nkeys && ks[sc])
            bits |= 1 << i;
    }
    for (int p = 0; p < npads; p++) {
        for (int i = 0; i < 8; i++)
            if (pad_code_down(pads[p], pad_codes[i]))
                bits |= 1 << i;
        bits |= stick_bits(SDL_GameControllerGetAxis(pads[p], SDL_CONTROLLER_AXIS_LEFTX),
                           SDL_GameControllerGetAxis(pads[p], SDL_CONTROLLER_AXIS_LEFTY));
    }
    for (int s = 0; s < nsticks; s++) {
        SDL_Joystick *j = sticks[s];
        int nb = SDL_JoystickNumButtons(j);
        // Plain joysticks have a fixed layout and ignore pad_codes. Each button is read only if
        // the device's count says it exists.
        if (nb > 0 && SDL_JoystickGetButton(j, 0))
            bits |= 0x01;
        if ((nb > 1 && SDL_JoystickGetButton(j, 1)) || (nb > 2 && SDL_JoystickGetButton(j, 2)))
            bits |= 0x02;
        if (nb > 6 && SDL_JoystickGetButton(j, 6))
            bits |= 0x04;
        if (nb > 7 && SDL_JoystickGetButton(j, 7))
            bits |= 0x08;
        if (SDL_JoystickNumHats(j) > 0) {
            // A hat diagonal sets two flags at once, so up with right gives 0x10 and 0x80,
            // together 0x90.
            u8 h = SDL_JoystickGetHat(j, 0);
            if (h & SDL_HAT_UP)
                bits |= 0x10;
            if (h & SDL_HAT_DOWN)
                bits |= 0x20;
            if (h & SDL_HAT_LEFT)
                bits |= 0x40;
            if (h & SDL_HAT_RIGHT)
                bits |= 0x80;
        }
        if (SDL_JoystickNumAxes(j) >= 2)
            bits |= stick_bits(SDL_JoystickGetAxis(j, 0), SDL_JoystickGetAxis(j, 1));
    }
    return bits;
}

// Tests one binding and reports whether it is down now, not whether it was just pressed. Plain
// joysticks are not consulted, so they cannot hold a hotkey.
int input_held(s32 key, s32 pad_code)
{
    int nkeys = 0;
    const u8 *ks = SDL_GetKeyboardState(&nkeys);
    SDL_Scancode sc = SDL_GetScancodeFromKey(key);
    if (sc != 0 && (int)sc < nkeys && ks[sc])
        return 1;
    for (int p = 0; p < npads; p++)
        if (pad_code_down(pads[p], pad_code))
            return 1;
    return 0;
}

int input_controller_count(void) { return npads + nsticks; }
// Callers get the shared buffer itself, and its text changes whenever the device tables are
// rebuilt.
const char *input_controller_summary(void) { return summary; }
