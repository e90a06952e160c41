// Audio output: the APU's mono samples, with the remastered music mixed
// in, to an SDL audio queue. The APU's output rate is steered a little
// around the device rate so that the queue stays near its target depth.
#include <cstring>
#include "core/apu.h"
#include "host/host.h"

// Keeps an SDL queue of 16-bit stereo samples near the depth of the chosen preset. Each
// audio_out_pump measures the queue, lets audio_rate_law choose the APU's next rate, then drains
// the waiting samples through snesmusic_mix into the queue. Device, preset, base rate and trim are
// shared by these routines, and audio_out_init has to set the base rate first.
struct latency_preset {
    int target_ms, max_ms, prefill_ms, device_samples;
};

static const latency_preset presets[3] = {
    {16, 60, 10, 256},
    {32, 100, 20, 512},
    {70, 180, 50, 1024},
};

static SDL_AudioDeviceID dev;
static int preset = 1;
static int base_rate;
static int cur_rate;
static double rate_trim;   // the integral term of the rate control
static s16 silence[9600 * 2];
static s16 buf[4096];
static s16 st[4096 * 2];

static int clamp_preset(int p) { return p < 0 ? 0 : p > 2 ? 2 : p; }

static int open_device(void)
{
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = base_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = (Uint16)presets[preset].device_samples;
    want.callback = nullptr;
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0)
        return 0;
    // Queues the silent prefill while the device is still paused, so playback does not start on an
    // empty queue.
    audio_out_clear();
    SDL_PauseAudioDevice(dev, 0);
    return 1;
}

int audio_out_init(int rate, int p)
{
    base_rate = cur_rate = rate;
    preset = clamp_preset(p);
    return open_device();
}

void audio_out_set_preset(int p)
{
    p = clamp_preset(p);
    if (p != preset) {
        preset = p;
        if (dev) {
            SDL_CloseAudioDevice(dev);
            dev = 0;
            open_device();
        }
    } else if (!dev && base_rate) {
        // Asking for the same preset again retries a device that failed to open, but only once a
        // base rate is known.
        open_device();
    }
}

void audio_out_clear(void)
{
    snesmusic_reset();
    if (!dev)
        return;
    SDL_ClearQueuedAudio(dev);
    // Preset 1 at 48,000 Hz gives 20 * 48000 / 1000 = 960 frames, or 3,840 bytes at four bytes per
    // stereo frame.
    int frames = presets[preset].prefill_ms * base_rate / 1000;
    if (frames > 9600)
        frames = 9600;
    SDL_QueueAudio(dev, silence, (Uint32)frames * 4);
}

int audio_out_queued_ms(void)
{
    if (!dev || base_rate <= 0)
        return 0;
    return (int)((u64)(SDL_GetQueuedAudioSize(dev) / 4) * 1000 / (u64)base_rate);
}

int audio_rate_law(int queued_ms, int target_ms, int rate, double *trim_io)
{
    // With 16 ms queued of 32 wanted, e is 0.5 and the factor 1.006; from a zero trim, 48,000
    // becomes 48,289.
    double e = (double)(target_ms - queued_ms) / target_ms;
    double factor, step;
    if (e > 1) {
        factor = 1.012;
        step = 2.4e-5;
    } else {
        if (e < -1)
            e = -1;
        factor = 1 + 0.012 * e;
        step = 2.4e-5 * e;
    }
    double t = *trim_io + step;
    t = t < -0.01 ? -0.01 : t > 0.01 ? 0.01 : t;
    *trim_io = t;
    return (int)(rate * (factor + t) + 0.5);
}

// The division truncates toward zero: -3 at 50 % is -1.
void audio_scale(s16 *s, int n, int volume)
{
    for (int i = 0; i < n; i++)
        s[i] = (s16)(s[i] * volume / 100);
}

void audio_out_pump(int drop, int volume)
{
    // Read before the new rate is set, because the samples mixed below were made at the old one.
    int made_at = (int)apu.sample_rate;
    int r = base_rate;
    if (!drop && dev)
        r = audio_rate_law(audio_out_queued_ms(), presets[preset].target_ms, base_rate, &rate_trim);
    if (r <= 0)
        r = made_at;
    apu_set_sample_rate((u32)r);
    cur_rate = r;
    snesmusic_frame();
    int n = apu_samples_available();
    u32 max_bytes = (u32)(presets[preset].max_ms * base_rate / 1000) * 4;
    while (n > 0) {
        int k = apu_read_samples(buf, n < 4096 ? n : 4096);
        if (k <= 0)
            break;
        snesmusic_mix(buf, st, k, made_at);
        n -= k;
        // Samples that are not queued have still been read, so they do not pile up in the APU.
        if (drop || !dev || SDL_GetQueuedAudioSize(dev) > max_bytes)
            continue;
        if (volume != 100)
            audio_scale(st, 2 * k, volume);
        SDL_QueueAudio(dev, st, (Uint32)k * 4);
    }
}

int audio_out_rate(void) { return cur_rate; }
u32 audio_out_device(void) { return dev; }

void audio_out_shutdown(void)
{
    if (dev)
        SDL_CloseAudioDevice(dev);
    dev = 0;
}
