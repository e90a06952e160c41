// S-DSP emulation, one output sample at a time: the eight voices in order,
// then the echo unit, then the global rate counter and the noise generator.
#include <cstring>
#include "remaster/snesdsp.h"

// The S-DSP's interpolation table; for a fraction f the four weights are
// entries 255-f, 511-f, 256+f and f.
const s16 gaussValues[512] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    2,
    2,    2,    3,    3,    3,    3,    3,    4,    4,    4,    4,    4,    5,    5,    5,    5,
    6,    6,    6,    6,    7,    7,    7,    8,    8,    8,    9,    9,    9,    10,   10,   10,
    11,   11,   11,   12,   12,   13,   13,   14,   14,   15,   15,   15,   16,   16,   17,   17,
    18,   19,   19,   20,   20,   21,   21,   22,   23,   23,   24,   24,   25,   26,   27,   27,
    28,   29,   29,   30,   31,   32,   32,   33,   34,   35,   36,   36,   37,   38,   39,   40,
    41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   52,   53,   54,   55,   56,
    58,   59,   60,   61,   62,   64,   65,   66,   67,   69,   70,   71,   73,   74,   76,   77,
    78,   80,   81,   83,   84,   86,   87,   89,   90,   92,   94,   95,   97,   99,   100,  102,
    104,  106,  107,  109,  111,  113,  115,  117,  118,  120,  122,  124,  126,  128,  130,  132,
    134,  137,  139,  141,  143,  145,  147,  150,  152,  154,  156,  159,  161,  163,  166,  168,
    171,  173,  175,  178,  180,  183,  186,  188,  191,  193,  196,  199,  201,  204,  207,  210,
    212,  215,  218,  221,  224,  227,  230,  233,  236,  239,  242,  245,  248,  251,  254,  257,
    260,  263,  267,  270,  273,  276,  280,  283,  286,  290,  293,  297,  300,  304,  307,  311,
    314,  318,  321,  325,  328,  332,  336,  339,  343,  347,  351,  354,  358,  362,  366,  370,
    374,  378,  381,  385,  389,  393,  397,  401,  405,  410,  414,  418,  422,  426,  430,  434,
    439,  443,  447,  451,  456,  460,  464,  469,  473,  477,  482,  486,  491,  495,  499,  504,
    508,  513,  517,  522,  527,  531,  536,  540,  545,  550,  554,  559,  563,  568,  573,  577,
    582,  587,  592,  596,  601,  606,  611,  615,  620,  625,  630,  635,  640,  644,  649,  654,
    659,  664,  669,  674,  678,  683,  688,  693,  698,  703,  708,  713,  718,  723,  728,  732,
    737,  742,  747,  752,  757,  762,  767,  772,  777,  782,  787,  792,  797,  802,  806,  811,
    816,  821,  826,  831,  836,  841,  846,  851,  855,  860,  865,  870,  875,  880,  884,  889,
    894,  899,  904,  908,  913,  918,  923,  927,  932,  937,  941,  946,  951,  955,  960,  965,
    969,  974,  978,  983,  988,  992,  997,  1001, 1005, 1010, 1014, 1019, 1023, 1027, 1032, 1036,
    1040, 1045, 1049, 1053, 1057, 1061, 1066, 1070, 1074, 1078, 1082, 1086, 1090, 1094, 1098, 1102,
    1106, 1109, 1113, 1117, 1121, 1125, 1128, 1132, 1136, 1139, 1143, 1146, 1150, 1153, 1157, 1160,
    1164, 1167, 1170, 1174, 1177, 1180, 1183, 1186, 1190, 1193, 1196, 1199, 1202, 1205, 1207, 1210,
    1213, 1216, 1219, 1221, 1224, 1227, 1229, 1232, 1234, 1237, 1239, 1241, 1244, 1246, 1248, 1251,
    1253, 1255, 1257, 1259, 1261, 1263, 1265, 1267, 1269, 1270, 1272, 1274, 1275, 1277, 1279, 1280,
    1282, 1283, 1284, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1297, 1298,
    1299, 1300, 1300, 1301, 1302, 1302, 1303, 1303, 1303, 1304, 1304, 1304, 1304, 1304, 1305, 1305,
};

// Envelope and noise rates: period in samples, and the counter offset.
const u16 rateValues[32] = {
    0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64,  48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};
// A rate fires when the counter plus its offset is a multiple of its period: rate 2 has period
// 1536 and offset 1040, so it fires at counter 496, 2032 and so on.
const u16 rateOffsets[32] = {
    0, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536,
    0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0,
};

static inline int clamp16(int v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

static inline int rate_fires(const sdsp_state *d, int r)
{
    // Rate 0 never fires, and the test comes first because its period of 0 cannot be a divisor.
    return r != 0 && (d->rate_counter + rateOffsets[r]) % rateValues[r] == 0;
}

// Little-endian word; both addresses wrap at 64 KB, so sound_mem must hold 65536 bytes.
static inline u16 mem16(const sdsp_state *d, u32 a)
{
    return (u16)(d->sound_mem[a & 0xFFFF] | d->sound_mem[(a + 1) & 0xFFFF] << 8);
}

void sdsp_reset(sdsp_state *d)
{
    // sound_mem must be set before the reset; the pointer is saved here because memset clears the
    // whole state.
    u8 *mem = d->sound_mem;
    memset(d, 0, sizeof *d);
    d->sound_mem = mem;
    d->reg_file[0x7C] = 0xFF;
    d->even = 1;
    d->mute = 1;
    // Voices stay silent and the output muted until a write to 0x6C clears both bits. Echo writes
    // are off too, echo_write being 0 after the memset.
    d->soft_reset = 1;
    // The noise register must not start at 0: its shift would then give 0 for ever.
    d->noise = 0x4000;
}

void sdsp_write(sdsp_state *d, u8 addr, u8 value)
{
    if (addr >= 0x80)
        return;
    // reg_file keeps the raw byte, while the sample loop works with the decoded fields. The upper
    // address digit picks the voice, the lower one the register.
    d->reg_file[addr] = value;
    sdsp_voice *v = &d->voices[addr >> 4];
    switch (addr & 0x0F) {
    case 0x0: v->vol_l = (s8)value; return;
    case 0x1: v->vol_r = (s8)value; return;
    case 0x2: v->pitch = (u16)((v->pitch & 0x3F00) | value); return;
    case 0x3: v->pitch = (u16)((value << 8 | (v->pitch & 0xFF)) & 0x3FFF); return;
    case 0x4: v->source = value; return;
    case 0x5:
        // 0x8F gives attack rate 15 * 2 + 1 = 31, decay rate 16 and gain_on 0, since bit 7 chooses
        // ADSR.
        v->attack_rate = (u8)((value & 0x0F) * 2 + 1);
        v->decay_rate = (u8)(((value >> 4) & 7) * 2 + 16);
        v->gain_on = !(value & 0x80);
        return;
    case 0x6:
        v->sustain_rate = value & 0x1F;
        v->sustain_level = value >> 5;
        return;
    case 0x7:
        v->gain_fixed = !(value & 0x80);
        v->gain_mode = (value >> 5) & 3;
        v->gain_rate = value & 0x1F;
        // In GAIN mode the upper three bits also serve as the level at which envelope_step ends
        // stage 1.
        v->gain_level = value >> 5;
        v->gain_target = (u16)((value & 0x7F) * 16);
        return;
    case 0x8: case 0x9: return;   // ENVX, OUTX: kept up by the chip
    case 0xF: d->fir_coef[addr >> 4] = (s8)value; return;
    default: break;
    }
    switch (addr) {
    case 0x0C: d->mvol_l = (s8)value; break;
    case 0x1C: d->mvol_r = (s8)value; break;
    case 0x2C: d->evol_l = (s8)value; break;
    case 0x3C: d->evol_r = (s8)value; break;
    case 0x4C:
        // A 0 bit also withdraws a key-on that voice_sample has not taken up yet.
        for (int i = 0; i < 8; i++)
            d->voices[i].kon_flag = (value >> i) & 1;
        break;
    case 0x5C:
        for (int i = 0; i < 8; i++)
            d->voices[i].koff_flag = (value >> i) & 1;
        break;
    case 0x6C:
        d->soft_reset = value >> 7;
        d->mute = (value >> 6) & 1;
        d->echo_write = !(value & 0x20);
        d->noise_rate = value & 0x1F;
        break;
    case 0x7C: d->reg_file[0x7C] = 0; break;
    case 0x0D: d->echo_feedback = (s8)value; break;
    case 0x2D:
        for (int i = 0; i < 8; i++)
            d->voices[i].pitch_mod = (value >> i) & 1;
        break;
    case 0x3D:
        for (int i = 0; i < 8; i++)
            d->voices[i].noise_on = (value >> i) & 1;
        break;
    case 0x4D:
        for (int i = 0; i < 8; i++)
            d->voices[i].echo_on = (value >> i) & 1;
        break;
    case 0x5D: d->dir_base = (u16)(value << 8); break;
    case 0x6D: d->echo_base = (u16)(value << 8); break;
    // In frames of 4 bytes: 1 means 512 frames or 2048 bytes. sdsp_run takes over a new value only
    // when the echo position is back at 0.
    case 0x7D: d->echo_delay = (u16)((value & 15) * 512); break;
    default: break;
    }
}

// ADSR or GAIN step; the stage and raw level change every sample, the
// level only when the rate fires.
static void envelope_step(const sdsp_state *d, sdsp_voice *v)
{
    // Stages are 0 attack, 1 decay, 2 sustain, 3 release. Release ignores the rates and loses 8 in
    // each sample, so a full level of 2047 is gone after 256 samples.
    if (v->stage == 3) {
        v->raw_level = (u16)(v->level - 8);
        v->level = v->level > 8 ? (u16)(v->level - 8) : 0;
        return;
    }
    int level = v->level, nv, r;
    if (!v->gain_on) {
        if (v->stage == 0) {
            r = v->attack_rate;
            nv = level + (r == 31 ? 1024 : 32);
        } else {
            r = v->stage == 1 ? v->decay_rate : v->sustain_rate;
            // Falls faster while loud: 8 per step from 2047, 1 per step at 256, and 0 at level 0.
            nv = level - (((level - 1) >> 8) + 1);
        }
    } else if (v->gain_fixed) {
        nv = v->gain_target;
        r = 31;
    } else {
        r = v->gain_rate;
        switch (v->gain_mode) {
        case 0: nv = level - 32; break;
        case 1: nv = level - (((level - 1) >> 8) + 1); break;
        case 2: nv = level + 32; break;
        // The slope bends at 0x600. raw_level is the unlimited earlier result kept as 16 bits
        // unsigned, so a negative one counts as high and gives the small step.
        default: nv = level + (v->raw_level < 0x600 ? 32 : 8); break;
        }
    }
    // Only the bits above the low eight are compared: with sustain level 7, a new value from 0x700
    // to 0x7FF already ends the decay.
    if (v->stage == 1 && (nv >> 8) == (v->gain_on ? v->gain_level : v->sustain_level))
        v->stage = 2;
    v->raw_level = (u16)nv;
    if (nv < 0 || nv > 0x7FF) {
        nv = nv < 0 ? 0 : 0x7FF;
        // Leaving the range ends the attack even if the rate does not fire: from 0x7E0, 2016 + 32
        // = 2048 is enough.
        if (v->stage == 0)
            v->stage = 1;
    }
    if (rate_fires(d, r))
        v->level = (u16)nv;
}

// Four samples of the current BRR block into the ring.
static void brr_decode(sdsp_state *d, sdsp_voice *v, int vi, u16 next)
{
    const u8 *mem = d->sound_mem;
    int shift = v->header >> 4, filter = (v->header >> 2) & 3;
    // ring_pos is the oldest of the 12 samples, so +11 is the newest and +10 the one before. The
    // ring holds doubled values; the filters work on half of them.
    int p1 = v->ring[(v->ring_pos + 11) % 12] >> 1;
    int p2 = v->ring[(v->ring_pos + 10) % 12] >> 1;
    u8 bytes[2] = {mem[(v->block + v->block_byte) & 0xFFFF], mem[(v->block + v->block_byte + 1) & 0xFFFF]};
    for (int k = 0; k < 4; k++) {
        int nib = (k & 1) ? (bytes[k >> 1] & 0x0F) : (bytes[k >> 1] >> 4);
        int n = nib >= 8 ? nib - 16 : nib;
        // A 4-bit sample of -1 with shift 4 gives -16 >> 1 = -8. Shifts 13 to 15 leave only the
        // sign: -4096 or 0.
        int x = shift <= 12 ? (n << shift) >> 1 : (n < 0 ? -4096 : 0);
        switch (filter) {
        // The filters add about 15/16 p1; 61/32 p1 - 15/16 p2; and 115/64 p1 - 13/16 p2. Each
        // shift rounds down by itself, so regrouping the terms changes the result.
        case 1: x += p1 + ((-p1) >> 4); break;
        case 2: x += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4); break;
        case 3: x += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4); break;
        default: break;
        }
        s16 stored = (s16)(u16)(clamp16(x) * 2);   // the 15-bit wrap
        v->ring[v->ring_pos + k] = stored;
        p2 = p1;
        p1 = stored >> 1;
    }
    v->ring_pos = (u8)((v->ring_pos + 4) % 12);
    // block_byte takes 1, 3, 5 and 7, byte 0 being the header. After 7 the block of 9 bytes is
    // used up.
    if (v->block_byte <= 6) {
        v->block_byte += 2;
        return;
    }
    if (v->header & 1) {
        // Outside the start wait, next is the loop address that voice_sample read from the
        // directory.
        d->reg_file[0x7C] |= (u8)(1 << vi);
        v->block = next;
    } else {
        v->block = (u16)(v->block + 9);
    }
    v->block_byte = 1;
}

static inline int interpolate(const sdsp_voice *v)
{
    // phase holds the sample position from bit 12 up and the fraction in bits 4-11. At fraction 0
    // the weights are 370, 1305, 374 and 0, together 2049, which is about 1 after the shift by 11.
    int i = v->ring_pos + (v->phase >> 12), f = (v->phase >> 4) & 0xFF;
    int t = (v->ring[i % 12] * gaussValues[255 - f]) >> 11;
    t += (v->ring[(i + 1) % 12] * gaussValues[511 - f]) >> 11;
    t += (v->ring[(i + 2) % 12] * gaussValues[256 + f]) >> 11;
    // The first three terms wrap to 16 bits and only the last sum is limited; limiting earlier
    // would change loud samples.
    t = (s16)(u16)t;
    t += (v->ring[(i + 3) % 12] * gaussValues[f]) >> 11;
    return clamp16(t) & ~1;
}

static void voice_sample(sdsp_state *d, int vi, int soft_reset, int *step)
{
    sdsp_voice *v = &d->voices[vi];
    v->header = d->sound_mem[v->block];
    u32 dir = (u32)(d->dir_base + v->source * 4) & 0xFFFF;
    u16 next;
    if (v->start_wait) {
        next = mem16(d, dir);
        // The count runs from 5 to 1: the first sample sets up the block, and the phase of 0x4000
        // in the next three makes brr_decode run each time, filling the ring with 12 samples. The
        // level stays 0 meanwhile.
        if (v->start_wait == 5) {
            v->ring_pos = 0;
            v->block = next;
            v->block_byte = 1;
            v->header = 0;
            d->reg_file[0x7C] &= (u8)~(1 << vi);
        }
        int before = v->start_wait--;
        v->level = 0;
        v->phase = (before >= 2 && before <= 4) ? 0x4000 : 0;
        *step = 0;
    } else {
        next = mem16(d, dir + 2);
    }

    int sample = v->noise_on ? (s16)(u16)(d->noise * 2) : interpolate(v);
    int o = ((sample * v->level) >> 11) & ~1;

    // An end block without loop silences the voice as soon as its header is current. o was
    // computed before, so the cut is heard from the next sample.
    if (soft_reset || (v->header & 3) == 1) {
        v->stage = 3;
        v->level = 0;
    }
    int env = 1;
    if (d->even) {
        // Key-off is tested first, so a voice with both flags starts. kon_flag is used up here,
        // while koff_flag keeps acting until it is written again.
        if (v->koff_flag)
            v->stage = 3;
        if (v->kon_flag) {
            v->start_wait = 5;
            v->stage = 0;
            v->kon_flag = 0;
            env = 0;
        }
    }
    if (env && v->start_wait == 0)
        envelope_step(d, v);
    // A phase of 0x4000 or more means four samples are used up and can be replaced. The limit of
    // 0x7FFF below keeps this to one group per output sample.
    if (v->phase > 0x3FFF)
        brr_decode(d, v, vi, next);
    u32 ph = ((u32)(v->phase & 0x3FFF) + (u32)*step) & 0xFFFF;
    v->phase = (u16)(ph > 0x7FFF ? 0x7FFF : ph);

    d->reg_file[vi * 16 + 8] = (u8)(v->level >> 4);
    d->reg_file[vi * 16 + 9] = (u8)((o >> 8) & 0xFF);
    v->out = (s16)o;

    int l = (o * v->vol_l) >> 7, r = (o * v->vol_r) >> 7;
    // Limited after every voice, so the order of the voices matters in a loud mix.
    d->sum_l = (s16)clamp16(d->sum_l + l);
    d->sum_r = (s16)clamp16(d->sum_r + r);
    if (v->echo_on) {
        d->echo_sum_l = (s16)clamp16(d->echo_sum_l + l);
        d->echo_sum_r = (s16)clamp16(d->echo_sum_r + r);
    }
    if (vi < 7) {
        const sdsp_voice *nv = &d->voices[vi + 1];
        *step = nv->pitch;
        // An out of 16384 adds 512 * pitch >> 10, half the pitch; -16384 takes half away. The step
        // is handed to the next voice, so the voices must run in order, and voice 0 is never
        // modulated.
        if (nv->pitch_mod)
            *step = (u16)(nv->pitch + (((v->out >> 5) * nv->pitch) >> 10));
    }
}

static inline int fir_side(const sdsp_state *d, const s16 *hist)
{
    int sum = 0;
    // fir_pos is the newest entry, so coefficient 0 meets the oldest and coefficient 7 the newest.
    // The first seven terms wrap; only the last addition is limited.
    for (int k = 0; k < 7; k++)
        sum += (hist[(d->fir_pos + 1 + k) & 7] * d->fir_coef[k]) >> 6;
    sum = (s16)(u16)sum;
    sum += (hist[(d->fir_pos + 8) & 7] * d->fir_coef[7]) >> 6;
    return clamp16(sum) & ~1;
}

static inline void echo_store(u8 *mem, u32 a, int v)
{
    mem[a & 0xFFFF] = (u8)(v & 0xFF);
    mem[(a + 1) & 0xFFFF] = (u8)((v >> 8) & 0xFF);
}

// out receives 2 * frames values, left and right in turn. The state stays in d between calls, so
// one long run and several short ones give the same samples.
void sdsp_run(sdsp_state *d, s16 *out, int frames)
{
    for (int n = 0; n < frames; n++) {
        d->sum_l = d->sum_r = d->echo_sum_l = d->echo_sum_r = 0;
        int soft_reset = d->soft_reset;
        int step = d->voices[0].pitch;
        for (int vi = 0; vi < 8; vi++)
            voice_sample(d, vi, soft_reset, &step);

        // echo: read back the oldest frame, filter, mix, feed back
        d->fir_pos = (d->fir_pos + 1) & 7;
        u32 a = (u32)(d->echo_base + d->echo_pos) & 0xFFFF;
        // Halved for the filter, whose shift by 6 instead of 7 makes up for it.
        d->fir_hist_l[d->fir_pos] = (s16)(mem16(d, a) & 0xFFFF) >> 1;
        d->fir_hist_r[d->fir_pos] = (s16)(mem16(d, a + 2) & 0xFFFF) >> 1;
        int fir_l = fir_side(d, d->fir_hist_l), fir_r = fir_side(d, d->fir_hist_r);
        d->sum_l = (s16)clamp16(((d->sum_l * d->mvol_l) >> 7) + ((fir_l * d->evol_l) >> 7));
        d->sum_r = (s16)clamp16(((d->sum_r * d->mvol_r) >> 7) + ((fir_r * d->evol_r) >> 7));
        // The write follows the read at the same place, so a frame comes back after one round of
        // the echo buffer. With echo_write 0 the old contents go on sounding.
        if (d->echo_write) {
            int el = clamp16(d->echo_sum_l + (s16)(u16)((fir_l * d->echo_feedback) >> 7)) & ~1;
            int er = clamp16(d->echo_sum_r + (s16)(u16)((fir_r * d->echo_feedback) >> 7)) & ~1;
            echo_store(d->sound_mem, a, el);
            echo_store(d->sound_mem, a + 2, er);
        }
        // A delay of 0 gives length 0, so the position falls back to 0 each time and one 4-byte
        // frame is reused.
        if (d->echo_pos == 0)
            d->echo_len = (u16)(d->echo_delay * 4);
        d->echo_pos = (u16)(d->echo_pos + 4);
        if (d->echo_pos >= d->echo_len)
            d->echo_pos = 0;

        if (d->rate_counter == 0)
            d->rate_counter = 30720;
        else
            d->rate_counter--;
        // A 15-bit shift register: the exclusive or of bits 0 and 1 enters at bit 14. 1 becomes
        // 0x4000, then 0x2000.
        if (rate_fires(d, d->noise_rate))
            d->noise = (s16)((((d->noise ^ (d->noise >> 1)) << 14) & 0x4000) | ((d->noise >> 1) & 0x3FFF));
        d->even ^= 1;
        // Muting comes last, so voices and echo go on running behind it.
        if (d->mute)
            d->sum_l = d->sum_r = 0;
        out[2 * n] = d->sum_l;
        out[2 * n + 1] = d->sum_r;
    }
}
