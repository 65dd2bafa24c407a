// tune_test.cpp - the intro's tune, as libxmp and libopenmpt load and play it.
#include "gdm/tune.h"

#include "common/test_files.h"
#include "gdm/instruments.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int RATE_HZ = 44100;

const std::vector<std::uint8_t>& tune_bytes()
{
    static std::vector<std::uint8_t> bytes;
    if (bytes.empty()) {
        GdmModule module;
        std::string error;
        EXPECT_TRUE(compose_tune(module, error)) << error;
        EXPECT_TRUE(gdm_encode(module, bytes, error)) << error;
    }
    return bytes;
}

// --- the two readers ---

struct XmpPlayer {
    xmp_context context = xmp_create_context();
    bool loaded = false;
    ~XmpPlayer()
    {
        if (loaded) xmp_release_module(context);
        xmp_free_context(context);
    }
};

bool xmp_load(XmpPlayer& player, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> copy = bytes;  // libxmp takes a non-const buffer
    player.loaded = xmp_load_module_from_memory(player.context, copy.data(),
                                                static_cast<long>(copy.size())) == 0;
    return player.loaded;
}

xmp_module* xmp_module_of(XmpPlayer& player)
{
    xmp_module_info info;
    xmp_get_module_info(player.context, &info);
    return info.mod;
}

// One pass, interleaved stereo 16-bit.
std::vector<std::int16_t> xmp_render(XmpPlayer& player)
{
    std::vector<std::int16_t> sound;
    if (xmp_start_player(player.context, RATE_HZ, 0) != 0) return sound;
    std::vector<std::int16_t> block(4096 * 2);
    const int block_bytes = static_cast<int>(block.size() * sizeof block[0]);
    while (xmp_play_buffer(player.context, block.data(), block_bytes, 1) == 0) {
        sound.insert(sound.end(), block.begin(), block.end());
    }
    xmp_end_player(player.context);
    return sound;
}

struct OpenmptPlayer {
    openmpt_module* module = nullptr;
    ~OpenmptPlayer()
    {
        if (module) openmpt_module_destroy(module);
    }
};

bool openmpt_load(OpenmptPlayer& player, const std::vector<std::uint8_t>& bytes)
{
    player.module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    return player.module != nullptr;
}

std::vector<std::int16_t> openmpt_render(OpenmptPlayer& player)
{
    std::vector<std::int16_t> sound;
    std::vector<std::int16_t> block(4096 * 2);
    for (;;) {
        const std::size_t frames =
            openmpt_module_read_interleaved_stereo(player.module, RATE_HZ, 4096, block.data());
        if (frames == 0) break;
        sound.insert(sound.end(), block.begin(), block.begin() + frames * 2);
    }
    return sound;
}

std::string openmpt_text(openmpt_module* module, const char* key)
{
    const char* value = openmpt_module_get_metadata(module, key);
    std::string text = value ? value : "";
    openmpt_free_string(value);
    return text;
}

// --- measuring sound ---

// Root mean square of both channels over each window of `seconds`, as a fraction of full scale.
std::vector<double> loudness(const std::vector<std::int16_t>& sound, double seconds)
{
    const std::size_t window = static_cast<std::size_t>(seconds * RATE_HZ) * 2;
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= sound.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(sound[i]) * sound[i];
        levels.push_back(std::sqrt(sum / window) / 32768.0);
    }
    return levels;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double mean_a = 0.0, mean_b = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mean_a += a[i] / n;
        mean_b += b[i] / n;
    }
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return ab / std::sqrt(aa * bb);
}

std::size_t clipped(const std::vector<std::int16_t>& sound)
{
    std::size_t count = 0;
    for (std::int16_t value : sound) count += value == 32767 || value == -32768;
    return count;
}

// The power of `signal` at `hz`, by Goertzel's recurrence.
double power_at(const std::vector<double>& signal, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::acos(-1.0) * hz / RATE_HZ);
    double previous = 0.0, before = 0.0;
    for (double value : signal) {
        const double next = value + coefficient * previous - before;
        before = previous;
        previous = next;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

// The frequency within 6 % of `around_hz` where the left channel's spectrum peaks: half-hertz
// steps, then hundredths around the best.
double peak_frequency(const std::vector<std::int16_t>& sound, double from_seconds,
                      double seconds, double around_hz)
{
    const std::size_t first = static_cast<std::size_t>(from_seconds * RATE_HZ);
    const std::size_t count = static_cast<std::size_t>(seconds * RATE_HZ);
    std::vector<double> signal(count);
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < count; ++i) {
        signal[i] = sound[(first + i) * 2] * (0.5 - 0.5 * std::cos(2.0 * pi * i / (count - 1)));
    }
    double best_hz = around_hz;
    double best = -1.0;
    for (double hz = around_hz * 0.94; hz <= around_hz * 1.06; hz += 0.5) {
        const double power = power_at(signal, hz);
        if (power > best) {
            best = power;
            best_hz = hz;
        }
    }
    const double coarse_hz = best_hz;
    for (double hz = coarse_hz - 0.5; hz <= coarse_hz + 0.5; hz += 0.01) {
        const double power = power_at(signal, hz);
        if (power > best) {
            best = power;
            best_hz = hz;
        }
    }
    return best_hz;
}

// --- the tune in both readers ---

TEST(Tune, LoadsAlikeInBothReaders)
{
    const std::vector<std::uint8_t>& bytes = tune_bytes();
    XmpPlayer xmp;
    ASSERT_TRUE(xmp_load(xmp, bytes));
    const xmp_module* module = xmp_module_of(xmp);
    OpenmptPlayer openmpt;
    ASSERT_TRUE(openmpt_load(openmpt, bytes));

    EXPECT_STREQ(module->name, "Lumacor");
    EXPECT_EQ(openmpt_text(openmpt.module, "title"), "Lumacor");
    EXPECT_EQ(openmpt_text(openmpt.module, "artist"), "Quillion");
    EXPECT_EQ(module->chn, 8);
    EXPECT_EQ(openmpt_module_get_num_channels(openmpt.module), 8);
    EXPECT_EQ(module->len, openmpt_module_get_num_orders(openmpt.module));
    EXPECT_EQ(module->pat, openmpt_module_get_num_patterns(openmpt.module));
    EXPECT_EQ(module->smp, openmpt_module_get_num_samples(openmpt.module));
    EXPECT_EQ(module->smp, 10);

    // The sound kit takes the title and the channel count from the file's own bytes.
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), std::string("Lumacor\0", 8));
    int mapped = 0;
    for (int channel = 0; channel < GDM_MAX_CHANNELS; ++channel) {
        mapped += bytes[81 + channel] != GDM_CHANNEL_NOT_USED;
    }
    EXPECT_EQ(mapped, 8);

    xmp_module_info info;
    xmp_get_module_info(xmp.context, &info);
    const double xmp_seconds = info.seq_data[0].duration / 1000.0;
    const double openmpt_seconds = openmpt_module_get_duration_seconds(openmpt.module);
    EXPECT_NEAR(xmp_seconds, TUNE_SECONDS, TUNE_SECONDS / 100);
    EXPECT_NEAR(openmpt_seconds, TUNE_SECONDS, TUNE_SECONDS / 100);
    EXPECT_NEAR(xmp_seconds, openmpt_seconds, TUNE_SECONDS / 100);
}

TEST(Tune, EveryCellReadsTheSameInBothReaders)
{
    const std::vector<std::uint8_t>& bytes = tune_bytes();
    XmpPlayer xmp;
    ASSERT_TRUE(xmp_load(xmp, bytes));
    const xmp_module* module = xmp_module_of(xmp);
    OpenmptPlayer openmpt;
    ASSERT_TRUE(openmpt_load(openmpt, bytes));
    int notes = 0;
    for (int pattern = 0; pattern < module->pat; ++pattern) {
        for (int row = 0; row < GDM_ROWS; ++row) {
            for (int channel = 0; channel < module->chn; ++channel) {
                const xmp_event& event =
                    module->xxt[module->xxp[pattern]->index[channel]]->event[row];
                const int note = openmpt_module_get_pattern_row_channel_command(
                    openmpt.module, pattern, row, channel, OPENMPT_MODULE_COMMAND_NOTE);
                const int sample = openmpt_module_get_pattern_row_channel_command(
                    openmpt.module, pattern, row, channel, OPENMPT_MODULE_COMMAND_INSTRUMENT);
                ASSERT_EQ(event.note, note) << "pattern " << pattern << " row " << row
                                            << " channel " << channel;
                ASSERT_EQ(event.ins, sample) << "pattern " << pattern << " row " << row
                                             << " channel " << channel;
                notes += note != 0;
            }
        }
    }
    EXPECT_GT(notes, 1000);  // a tune, not a pattern of blanks that would agree as well
}

TEST(Tune, BothRendersAreAudibleUnclippedAndAlike)
{
    XmpPlayer xmp;
    ASSERT_TRUE(xmp_load(xmp, tune_bytes()));
    OpenmptPlayer openmpt;
    ASSERT_TRUE(openmpt_load(openmpt, tune_bytes()));
    const std::vector<std::int16_t> xmp_sound = xmp_render(xmp);
    const std::vector<std::int16_t> openmpt_sound = openmpt_render(openmpt);
    EXPECT_NEAR(xmp_sound.size() / 2.0 / RATE_HZ, TUNE_SECONDS, TUNE_SECONDS / 100);
    EXPECT_NEAR(openmpt_sound.size() / 2.0 / RATE_HZ, TUNE_SECONDS, TUNE_SECONDS / 100);

    const std::vector<std::int16_t>* renders[] = {&xmp_sound, &openmpt_sound};
    for (const std::vector<std::int16_t>* sound : renders) {
        SCOPED_TRACE(sound == &xmp_sound ? "libxmp" : "libopenmpt");
        EXPECT_EQ(clipped(*sound), 0u);
        // No second falls silent (-40 dBFS): the music plays through, breakdown included.
        const std::vector<double> seconds = loudness(*sound, 1.0);
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            EXPECT_GT(seconds[i], 0.01) << "second " << i;
        }
    }

    // The players differ in gain and interpolation, not in what plays when. At a quarter of
    // a beat's resolution the envelope follows every drum hit, the fills and the breakdown;
    // a row read out of step or a tempo misread leaves it far below this.
    constexpr double ROW_SECONDS = 6 * 2.5 / 128;
    EXPECT_GT(correlation(loudness(xmp_sound, ROW_SECONDS), loudness(openmpt_sound, ROW_SECONDS)),
              0.9);
    EXPECT_GT(correlation(loudness(xmp_sound, 0.5), loudness(openmpt_sound, 0.5)), 0.9);
}

// --- the instruments ---

// A melodic sample held on one note, rendered by libxmp: its pitch is the C4 rate and the
// cycle length agreeing. (libopenmpt plays S3M notes through Scream Tracker's rounded period
// table, up to 4 cents sharp on some notes, so it is not the judge here.)
struct PitchCase {
    const char* name;
    GdmSample (*make)();
    int octave, semitone;
    double expected_hz;
};

GdmSample make_minor_pad() { return make_pad(true); }
GdmSample make_major_pad() { return make_pad(false); }

const PitchCase PITCH_CASES[] = {
    {"bass A-1", make_bass, 1, 9, 55.0},
    {"bass E-2", make_bass, 2, 4, 82.4069},
    {"chip A-4", make_chip, 4, 9, 440.0},
    {"lead E-5", make_lead, 5, 4, 659.2551},
    {"lead A-5", make_lead, 5, 9, 880.0},
    // The pads' saws straddle the note; their sine an octave down is on it.
    {"minor pad A-3", make_minor_pad, 3, 9, 110.0},
    {"major pad F-3", make_major_pad, 3, 5, 87.3071},
};

TEST(Tune, MelodicInstrumentsPlayInTune)
{
    for (const PitchCase& c : PITCH_CASES) {
        SCOPED_TRACE(c.name);
        GdmModule module;
        module.channel_pans = {0};
        module.orders = {0};
        module.patterns.resize(1);
        module.samples = {c.make()};
        GdmCell& cell = module.patterns[0].cells[0][0];
        cell.note = gdm_note(c.octave, c.semitone);
        cell.sample = 1;
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(gdm_encode(module, bytes, error)) << error;
        XmpPlayer xmp;
        ASSERT_TRUE(xmp_load(xmp, bytes));
        const std::vector<std::int16_t> sound = xmp_render(xmp);
        // Two seconds from the first, long after the attack and over many loop turns.
        const double hz = peak_frequency(sound, 1.0, 2.0, c.expected_hz);
        EXPECT_NEAR(hz / c.expected_hz, 1.0, 0.002) << hz << " Hz";  // 3.5 cents
    }
}

TEST(Tune, LoopsJoinSmoothlyAndDrumsEndInSilence)
{
    GdmModule module;
    std::string error;
    ASSERT_TRUE(compose_tune(module, error)) << error;
    for (const GdmSample& sample : module.samples) {
        SCOPED_TRACE(sample.name);
        ASSERT_FALSE(sample.data.empty());
        if (!sample.looped) {
            EXPECT_LE(std::abs(sample.data.back()), 1);
            continue;
        }
        // Going round, the step from the last byte to the loop's first is one the sound
        // takes anyway inside the loop.
        int largest_step = 0;
        for (std::size_t i = sample.loop_start + 1; i < sample.data.size(); ++i) {
            largest_step = std::max(largest_step, std::abs(sample.data[i] - sample.data[i - 1]));
        }
        EXPECT_LE(std::abs(sample.data[sample.loop_start] - sample.data.back()), largest_step);
    }
}

// --- the file ---

class TuneFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "first");
        std::filesystem::create_directories(folder / "second");
    }

    std::vector<std::uint8_t> read(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path;
};

TEST_F(TuneFile, EveryRunWritesTheSameBytes)
{
    ASSERT_TRUE(write_tune(folder / "first"));
    ASSERT_TRUE(write_tune(folder / "second"));
    const std::vector<std::uint8_t> first = read(folder / "first" / TUNE_FILE);
    EXPECT_EQ(first, read(folder / "second" / TUNE_FILE));
    EXPECT_EQ(first, tune_bytes());

    // Pinned from a run: it changes when the tune does, on purpose, and otherwise catches a
    // compiler or machine whose arithmetic would make other bytes.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::uint8_t byte : first) hash = (hash ^ byte) * 0x100000001B3u;
    EXPECT_EQ(hash, 0x0B4CAC24DBA5E192u) << std::hex << hash;
}

TEST_F(TuneFile, AFolderItCannotWriteIsReported)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_tune(folder / "missing"));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("tavrel-assets: cannot write " +
                           (folder / "missing" / TUNE_FILE).string()),
              std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace
