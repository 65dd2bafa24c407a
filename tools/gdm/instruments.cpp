// instruments.cpp - drums from noise and swept sines, melodic sounds from summed harmonics.
//
// Every sample comes out the same on every machine: the arithmetic is integer or plain IEEE
// double (+, -, *, /, sqrt, all exactly rounded; the build turns contraction off), the sine is
// our own table, the noise our own generator, and decays are repeated products, never exp().
//
// Looped sounds loop without a click because the loop holds whole periods of everything in
// it: each oscillator runs a whole number of cycles over the loop, so the sample after the
// loop's end is exactly its first sample again.
#include "gdm/instruments.h"

#include <cmath>
#include <cstdint>
#include <vector>

constexpr double PI = 3.14159265358979323846;
constexpr double TURN = 4294967296.0;  // one cycle of a 32-bit phase

// Melodic samples: 64 samples a cycle at 16744 Hz is 261.63 Hz on C-4; the bass has twice
// the samples a cycle, so that its low notes keep their harmonics.
constexpr std::uint32_t CYCLE_SAMPLES = 64;
constexpr std::uint16_t MELODIC_RATE_HZ = 16744;
constexpr std::uint32_t BASS_CYCLE_SAMPLES = 128;
constexpr std::uint16_t BASS_RATE_HZ = 33488;

// Peaks are scaled to this much of full scale: room for the players' interpolation overshoot.
constexpr double PEAK = 0.94;
constexpr std::uint32_t NOISE_SEED = 0x1998C0DEu;

// --- building blocks ---

constexpr int SINE_BITS = 14;
constexpr std::uint32_t SINE_SIZE = 1u << SINE_BITS;
static double sine_table[SINE_SIZE + 1];
static bool sine_table_ready = false;

// sin(x) for 0 <= x <= pi/2 by its series, to well past double precision.
static double series_sine(double x)
{
    const double square = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 12; ++n) {
        term = -term * square / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

static void fill_sine_table()
{
    const std::uint32_t quarter = SINE_SIZE / 4;
    std::vector<double> first_quarter(quarter + 1);
    for (std::uint32_t i = 0; i <= quarter; ++i) {
        first_quarter[i] = series_sine(PI / 2.0 * i / quarter);
    }
    for (std::uint32_t i = 0; i <= SINE_SIZE; ++i) {
        const std::uint32_t part = (i / quarter) % 4;
        const std::uint32_t j = i % quarter;
        switch (part) {
        case 0: sine_table[i] = first_quarter[j]; break;
        case 1: sine_table[i] = first_quarter[quarter - j]; break;
        case 2: sine_table[i] = -first_quarter[j]; break;
        default: sine_table[i] = -first_quarter[quarter - j]; break;
        }
    }
    sine_table_ready = true;
}

// The sine of a 32-bit phase (2^32 is a whole turn), interpolated from the table.
static double sine(std::uint32_t phase)
{
    if (!sine_table_ready) fill_sine_table();
    constexpr int FRACTION_BITS = 32 - SINE_BITS;
    const std::uint32_t index = phase >> FRACTION_BITS;
    const double fraction = (phase & ((1u << FRACTION_BITS) - 1)) / double(1u << FRACTION_BITS);
    return sine_table[index] + (sine_table[index + 1] - sine_table[index]) * fraction;
}

// The phase after n samples of an oscillator that runs `cycles` whole cycles every `period`
// samples: exact, so the oscillator repeats exactly after `period` samples.
static std::uint32_t periodic_phase(std::uint64_t cycles, std::uint32_t n, std::uint32_t period)
{
    const std::uint64_t step = cycles * n % period;
    return static_cast<std::uint32_t>((step << 32) / period);
}

static std::uint32_t phase_of_turns(double turns)
{
    const double fraction = turns - std::floor(turns);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(fraction * TURN));
}

static std::uint32_t phase_step(double frequency_hz, double rate_hz)
{
    return phase_of_turns(frequency_hz / rate_hz);
}

static std::uint32_t noise_state = NOISE_SEED;

// -1 .. 1 from a xorshift generator; every instrument starts it afresh.
static double noise()
{
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return static_cast<std::int32_t>(noise_state) / 2147483648.0;
}

// A soft clip close to tanh for |x| <= 3, flat beyond.
static double soft_clip(double x)
{
    if (x > 3.0) x = 3.0;
    if (x < -3.0) x = -3.0;
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

// Falls from 1 at sample 0 to exactly 0 at sample `length`, fast at first, for decays that
// must end in a steady loop. `factor` sets the speed: the share kept from one sample to the next.
static std::vector<double> settle_curve(std::uint32_t length, double factor)
{
    std::vector<double> curve(length + 1);
    double power = 1.0;
    for (std::uint32_t n = 0; n <= length; ++n) {
        curve[n] = power;
        power *= factor;
    }
    const double end = curve[length];
    for (std::uint32_t n = 0; n <= length; ++n) curve[n] = (curve[n] - end) / (1.0 - end);
    return curve;
}

// Rises from 0 to 1 over `length` samples along half a cosine, then stays at 1.
static double smooth_rise(std::uint32_t n, std::uint32_t length)
{
    if (n >= length) return 1.0;
    return 0.5 - 0.5 * sine(phase_of_turns(0.25 + 0.5 * n / length));
}

static void fade_out(std::vector<double>& signal, std::uint32_t length)
{
    const std::size_t start = signal.size() - length;
    for (std::uint32_t i = 0; i < length; ++i) {
        signal[start + i] *= static_cast<double>(length - 1 - i) / length;
    }
}

static GdmSample finish(const char* name, const std::vector<double>& signal, std::uint16_t rate_hz)
{
    double peak = 0.0;
    for (double value : signal) peak = std::fmax(peak, std::fabs(value));
    const double scale = peak > 0.0 ? PEAK * 127.0 / peak : 0.0;
    GdmSample sample;
    sample.name = name;
    sample.c4_rate_hz = rate_hz;
    sample.data.reserve(signal.size());
    for (double value : signal) {
        long level = std::lround(value * scale);
        if (level > 127) level = 127;
        if (level < -127) level = -127;
        sample.data.push_back(static_cast<std::int8_t>(level));
    }
    return sample;
}

// One-pole filters: `amount` 0..1 is how far the output moves towards the input each sample.
struct OnePole {
    double state = 0.0;
};

static double low_pass(OnePole& filter, double input, double amount)
{
    filter.state += amount * (input - filter.state);
    return filter.state;
}

static double high_pass(OnePole& filter, double input, double amount)
{
    return input - low_pass(filter, input, amount);
}

// Six square waves at unrelated pitches: the ring of a metal cymbal under the noise.
static double metal(std::uint32_t* phases)
{
    constexpr double PITCHES_HZ[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (std::size_t i = 0; i < std::size(PITCHES_HZ); ++i) {
        sum += (phases[i] < 0x80000000u ? 1.0 : -1.0);
        phases[i] += phase_step(PITCHES_HZ[i] * 8.0, DRUM_RATE_HZ);
    }
    return sum / 6.0;
}

// --- drums ---

GdmSample make_kick()
{
    const std::uint32_t length = DRUM_RATE_HZ * 42 / 100;
    std::vector<double> signal(length);
    double pitch = 1.0;   // the sweep from a thump down to the body's pitch
    double level = 1.0;
    std::uint32_t phase = 0;
    OnePole click;
    noise_state = NOISE_SEED;
    for (std::uint32_t n = 0; n < length; ++n) {
        double value = sine(phase) * level * 1.7;
        if (n < 60) value += low_pass(click, noise(), 0.3) * 0.8 * (60 - n) / 60.0;
        signal[n] = soft_clip(value);
        phase += phase_step(47.0 + 125.0 * pitch, DRUM_RATE_HZ);
        pitch *= 0.99865;
        level *= 0.99978;
    }
    fade_out(signal, DRUM_RATE_HZ / 100);
    return finish("kick", signal, DRUM_RATE_HZ);
}

GdmSample make_snare()
{
    const std::uint32_t length = DRUM_RATE_HZ * 30 / 100;
    std::vector<double> signal(length);
    double body_level = 1.0;
    double noise_level = 1.0;
    std::uint32_t low_phase = 0;
    std::uint32_t high_phase = 0;
    OnePole rumble;
    OnePole hiss;
    noise_state = NOISE_SEED + 1;
    for (std::uint32_t n = 0; n < length; ++n) {
        const double body = (sine(low_phase) + 0.6 * sine(high_phase)) * body_level;
        const double rattle = low_pass(hiss, high_pass(rumble, noise(), 0.08), 0.55);
        signal[n] = soft_clip(0.7 * body + 1.3 * rattle * noise_level);
        low_phase += phase_step(185.0 - 25.0 * body_level, DRUM_RATE_HZ);
        high_phase += phase_step(330.0, DRUM_RATE_HZ);
        body_level *= 0.99925;
        noise_level *= 0.99966;
    }
    fade_out(signal, DRUM_RATE_HZ / 100);
    return finish("snare", signal, DRUM_RATE_HZ);
}

// Noise and metal through three high-pass stages that keep what lies above `cutoff` (0..1:
// how far each stage's low-pass follows), decaying by `decay` a sample.
static std::vector<double> cymbal(std::uint32_t length, double decay, double metal_share,
                                  double cutoff, std::uint32_t seed)
{
    std::vector<double> signal(length);
    std::uint32_t phases[6] = {0, 0x2E000000u, 0x51000000u, 0x8C000000u, 0xB7000000u, 0xD3000000u};
    OnePole stages[3];
    double level = 1.0;
    noise_state = seed;
    for (std::uint32_t n = 0; n < length; ++n) {
        double value = noise() * (1.0 - metal_share) + metal(phases) * metal_share;
        for (OnePole& stage : stages) value = high_pass(stage, value, cutoff);
        const double attack = n < 40 ? n / 40.0 : 1.0;
        signal[n] = value * level * attack;
        level *= decay;
    }
    return signal;
}

GdmSample make_closed_hat()
{
    std::vector<double> signal =
        cymbal(DRUM_RATE_HZ * 7 / 100, 0.99740, 0.35, 0.55, NOISE_SEED + 2);
    fade_out(signal, DRUM_RATE_HZ / 200);
    return finish("closed hat", signal, DRUM_RATE_HZ);
}

GdmSample make_open_hat()
{
    std::vector<double> signal =
        cymbal(DRUM_RATE_HZ * 40 / 100, 0.99965, 0.35, 0.55, NOISE_SEED + 3);
    fade_out(signal, DRUM_RATE_HZ / 50);
    return finish("open hat", signal, DRUM_RATE_HZ);
}

GdmSample make_crash()
{
    std::vector<double> signal = cymbal(DRUM_RATE_HZ * 3 / 2, 0.99991, 0.25, 0.3, NOISE_SEED + 4);
    fade_out(signal, DRUM_RATE_HZ / 10);
    return finish("crash", signal, DRUM_RATE_HZ);
}

// --- melodic sounds ---

// A looped sample: `attack` samples of changing sound, then the steady loop.
static GdmSample looped(const char* name, const std::vector<double>& signal,
                        std::uint32_t attack, std::uint16_t rate_hz)
{
    GdmSample sample = finish(name, signal, rate_hz);
    sample.looped = true;
    sample.loop_start = attack;
    return sample;
}

GdmSample make_bass()
{
    // A saw through a resonant low-pass whose cut-off falls from bright to warm in the first
    // cycles, with the fundamental raised for weight.
    constexpr int HARMONICS = 40;
    const std::uint32_t attack = BASS_CYCLE_SAMPLES * 20;
    const std::uint32_t length = attack + BASS_CYCLE_SAMPLES * 2;
    const std::vector<double> settle = settle_curve(attack, 0.99855);
    std::vector<double> signal(length);
    for (std::uint32_t n = 0; n < length; ++n) {
        const double fresh = n < attack ? settle[n] : 0.0;
        const double cutoff = 3.5 + 15.0 * fresh;  // in harmonics
        double value = 0.0;
        for (int k = 1; k <= HARMONICS; ++k) {
            const double ratio = k / cutoff;
            const double distance = (k - cutoff) / 1.5;
            double gain = 1.0 / std::sqrt(1.0 + ratio * ratio * ratio * ratio) *
                          (1.0 + 1.1 / (1.0 + distance * distance)) / k;
            if (k == 1) gain += 0.6;
            value += gain * sine(periodic_phase(k, n, BASS_CYCLE_SAMPLES));
        }
        signal[n] = value * (0.7 + 0.3 * fresh) * smooth_rise(n, 12);
    }
    return looped("bass", signal, attack, BASS_RATE_HZ);
}

GdmSample make_chip()
{
    // A pulse whose width wanders between 13 % and 37 % once a loop, built from harmonics so
    // that nothing folds back above the highest arpeggio note.
    constexpr int HARMONICS = 16;
    const std::uint32_t loop = CYCLE_SAMPLES * 128;
    const std::uint32_t attack = CYCLE_SAMPLES * 24;
    const std::vector<double> settle = settle_curve(attack, 0.9985);
    std::vector<double> signal(attack + loop);
    for (std::uint32_t n = 0; n < attack + loop; ++n) {
        const double width = 0.25 + 0.12 * sine(periodic_phase(1, n, loop));
        double value = 0.0;
        for (int k = 1; k <= HARMONICS; ++k) {
            const double gain = sine(phase_of_turns(k * width / 2.0)) / k;
            value += gain * sine(periodic_phase(k, n, CYCLE_SAMPLES));
        }
        const double fresh = n < attack ? settle[n] : 0.0;
        signal[n] = value * (0.72 + 0.28 * fresh) * smooth_rise(n, 32);
    }
    return looped("chip", signal, attack, MELODIC_RATE_HZ);
}

// One saw-like voice of `cycles` cycles a loop, its harmonics rolled off above `soft_from`.
static double saw_voice(std::uint32_t n, std::uint32_t loop, std::uint32_t cycles,
                        std::uint32_t offset, int harmonics, double soft_from)
{
    double value = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
        const double ratio = k / soft_from;
        const std::uint32_t phase =
            periodic_phase(static_cast<std::uint64_t>(k) * cycles, n, loop) +
            offset * static_cast<std::uint32_t>(k);
        value += sine(phase) / (k * (1.0 + ratio * ratio));
    }
    return value;
}

GdmSample make_lead()
{
    // Three saws, the outer two a loop's cycle off either side: about 7 cents of chorus.
    constexpr std::uint32_t CYCLES = 256;
    const std::uint32_t loop = CYCLE_SAMPLES * CYCLES;
    const std::uint32_t attack = CYCLE_SAMPLES * 32;
    const std::vector<double> settle = settle_curve(attack, 0.998);
    std::vector<double> signal(attack + loop);
    for (std::uint32_t n = 0; n < attack + loop; ++n) {
        const double value = saw_voice(n, loop, CYCLES, 0, 14, 9.0) +
                             0.7 * saw_voice(n, loop, CYCLES - 1, 0x55000000u, 14, 9.0) +
                             0.7 * saw_voice(n, loop, CYCLES + 1, 0xB6000000u, 14, 9.0);
        const double fresh = n < attack ? settle[n] : 0.0;
        signal[n] = value * (0.8 + 0.2 * fresh) * smooth_rise(n, 48);
    }
    return looped("lead", signal, attack, MELODIC_RATE_HZ);
}

GdmSample make_pad(bool minor)
{
    // Root, third and fifth, each as two soft saws a loop's cycle either side of the note
    // (7 cents), and the root an octave down as a sine. The intervals are the nearest whole
    // numbers of cycles to the tempered ones: the third within 3 cents, the fifth 2 cents pure.
    constexpr std::uint32_t ROOT = 256;
    const std::uint32_t third = minor ? 304 : 323;
    constexpr std::uint32_t FIFTH = 384;
    const std::uint32_t loop = CYCLE_SAMPLES * ROOT;
    const std::uint32_t attack = CYCLE_SAMPLES * 80;
    std::vector<double> signal(attack + loop);
    const std::uint32_t voices[] = {ROOT - 1, ROOT + 1, third - 1, third + 1, FIFTH - 1, FIFTH + 1};
    const double gains[] = {1.0, 1.0, 0.8, 0.8, 0.75, 0.75};
    for (std::uint32_t n = 0; n < attack + loop; ++n) {
        double value = 0.6 * sine(periodic_phase(ROOT / 2, n, loop));
        for (std::size_t v = 0; v < std::size(voices); ++v) {
            const std::uint32_t offset = static_cast<std::uint32_t>(v) * 0x2A000000u;
            value += gains[v] * saw_voice(n, loop, voices[v], offset, 8, 3.0);
        }
        signal[n] = value * smooth_rise(n, attack);
    }
    return looped(minor ? "pad minor" : "pad major", signal, attack, MELODIC_RATE_HZ);
}
