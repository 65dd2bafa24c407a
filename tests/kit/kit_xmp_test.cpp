// kit_xmp_test.cpp - the sound kit over libxmp: driver files, module loading, mixing.
#include "kit/kit_xmp.h"

#include "common/test_files.h"
#include "kit/kit_driver_file.h"
#include "music/tiny_gdm.h"
#include "pc/pc_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The far heap with an error on demand: the linker hands the calls of pc_far_free to
// the wrapper below (--wrap in tests/CMakeLists.txt).
extern "C" void __real__Z11pc_far_freePv(void* block);
static bool next_far_free_fails = false;
extern "C" void __wrap__Z11pc_far_freePv(void* block)
{
    static int not_a_block;
    if (next_far_free_fails && block != nullptr) {
        next_far_free_fails = false;
        block = &not_a_block;  // the heap's own check finds it and stops the machine
    }
    __real__Z11pc_far_freePv(block);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t NOT_USED = 255;

Bytes driver_file(int device)
{
    std::uint8_t header[DRIVER_HEADER_BYTES];
    driver_header_encode(device, header);
    return Bytes(header, header + sizeof header);
}

// A four-channel ProTracker module: one sample, one pattern, every channel playing on row 0.
Bytes tiny_mod(const char* title)
{
    constexpr std::size_t SAMPLE_BYTES = 64;
    Bytes file(1084 + 1024 + SAMPLE_BYTES, 0);
    std::memcpy(&file[0], title, std::strlen(title));
    std::uint8_t* sample = &file[20];
    std::memcpy(sample, "square", 6);
    sample[22] = 0;
    sample[23] = SAMPLE_BYTES / 2;  // length in words, big-endian
    sample[25] = 64;                // volume
    sample[29] = SAMPLE_BYTES / 2;  // loop length in words
    file[950] = 1;                  // song length
    file[951] = 127;
    std::memcpy(&file[1080], "M.K.", 4);
    for (int channel = 0; channel < 4; ++channel) {
        std::uint8_t* cell = &file[1084 + 4 * channel];
        cell[0] = 428 >> 8;  // a middle C's period, sample 1
        cell[1] = 428 & 0xFF;
        cell[2] = 0x10;
    }
    for (std::size_t i = 0; i < SAMPLE_BYTES; ++i) {
        file[1084 + 1024 + i] = i < SAMPLE_BYTES / 2 ? 0x40 : 0xC0;  // signed 8-bit
    }
    return file;
}

struct DriverSettings {
    std::uint16_t port;
    std::uint8_t irq_level;
    std::uint8_t dma_channel;
};

bool no_audio_device(std::uint32_t) { return false; }

int audio_opened = 0;
int audio_closed = 0;
bool count_open(std::uint32_t)
{
    ++audio_opened;
    return true;
}
void count_close() { ++audio_closed; }

const Host NO_AUDIO_HOST = {false, nullptr, nullptr, no_audio_device, nullptr,
                             nullptr, nullptr, nullptr};
const Host COUNTING_HOST = {false, nullptr, nullptr, count_open, count_close,
                             nullptr, nullptr, nullptr};

class KitTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch.enter();
        pc_test_reset(nullptr, &XMP_SOUND_KIT);
        write("SB16.MSE", driver_file(5));
    }

    void TearDown() override
    {
        stop_everything();
    }

    static void stop_everything()
    {
        XMP_SOUND_KIT.stop_playback();
        XMP_SOUND_KIT.stop_output();
        XMP_SOUND_KIT.unload_module();
        XMP_SOUND_KIT.free_driver();
    }

    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static std::uint16_t load_driver(const char* name, DriverSettings& settings)
    {
        return XMP_SOUND_KIT.load_driver(name, 0, 45, 4096, &settings.port, &settings.irq_level,
                                         &settings.dma_channel);
    }

    static std::uint16_t load_sb16()
    {
        DriverSettings settings = {0x220, 5, 1};
        return load_driver("SB16.MSE", settings);
    }

    // Loads the named file through a handle from `offset`; the flags word as the kit leaves it.
    static std::uint16_t load_module(const std::string& name, ModuleHeader& header,
                                     std::uint32_t offset = 0)
    {
        const int handle = pc_file_open(name.c_str());
        EXPECT_GE(handle, 0) << name;
        std::uint16_t flags = 0;
        std::memset(&header, 0x5A, sizeof header);
        XMP_SOUND_KIT.load_module(handle, offset, &flags, &header);
        pc_file_close(handle);
        return flags;
    }

    static int mapped_channels(const ModuleHeader& header)
    {
        int count = 0;
        for (const std::uint8_t entry : header.channel_map) count += entry != NOT_USED;
        return count;
    }

    static std::vector<std::int16_t> mix(std::uint32_t frames)
    {
        std::vector<std::int16_t> sound(2 * frames, 0x1234);
        XMP_SOUND_KIT.mix(sound.data(), frames);
        return sound;
    }

    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path;
};

}  // namespace

// --- driver ---

TEST_F(KitTest, DriverLoadsAndHandsBackTheCardsSettingsOnlyWhereAskedToDetect)
{
    struct Case {
        const char* name;
        const char* file;
        DriverSettings given;
        DriverSettings expected;
    };
    const Case cases[] = {
        {"settings kept", "SB16.MSE", {0x240, 7, 3}, {0x240, 7, 3}},
        {"all detected", "GUS.MSE", {0xFFFF, 0xFF, 0xFF}, {0x240, 11, 1}},
        {"only the IRQ detected", "PAS.MSE", {0x220, 0xFF, 0}, {0x220, 10, 0}},
        {"name in any case", "sb16.mse", {0xFFFF, 5, 0xFF}, {0x220, 5, 1}},
    };
    write("GUS.MSE", driver_file(1));
    write("PAS.MSE", driver_file(6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverSettings settings = c.given;
        EXPECT_EQ(load_driver(c.file, settings), 0);
        EXPECT_EQ(settings.port, c.expected.port);
        EXPECT_EQ(settings.irq_level, c.expected.irq_level);
        EXPECT_EQ(settings.dma_channel, c.expected.dma_channel);
        XMP_SOUND_KIT.free_driver();
    }
}

TEST_F(KitTest, BadDriverFilesAreRefusedWithTheirCodes)
{
    Bytes other_version = driver_file(5);
    other_version[16] = 2;
    Bytes no_device = driver_file(5);
    no_device[17] = 0;
    Bytes device_seven = driver_file(5);
    device_seven[17] = 7;
    Bytes cut_short = driver_file(5);
    cut_short.resize(DRIVER_HEADER_BYTES - 1);
    struct Case {
        const char* name;
        Bytes bytes;  // no file when empty
        std::uint16_t code;
    };
    const Case cases[] = {
        {"missing", {}, 10},
        {"not a driver", Bytes(DRIVER_HEADER_BYTES, 'x'), 10},
        {"another format version", other_version, 10},
        {"device 0", no_device, 10},
        {"device 7", device_seven, 10},
        {"cut short", cut_short, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "BAD.MSE");
        if (!c.bytes.empty()) write("BAD.MSE", c.bytes);
        DriverSettings settings = {0x220, 5, 1};
        EXPECT_EQ(load_driver("BAD.MSE", settings), c.code);
        EXPECT_EQ(settings.port, 0x220);
        EXPECT_EQ(pc_test_heap_in_use(), 0u);
    }
}

TEST_F(KitTest, DriverThatCannotBeReadGivesDiskReadFailure)
{
    // DOS cannot seek that far into a file.
    std::uint16_t port = 0x220;
    std::uint8_t irq = 5, dma = 1;
    EXPECT_EQ(XMP_SOUND_KIT.load_driver("SB16.MSE", 0x80000000u, 45, 4096, &port, &irq, &dma),
              11);
}

TEST_F(KitTest, DriverNeedsTheHostsAudioDeviceAndRoomForItsMixingBuffer)
{
    pc_test_reset(&NO_AUDIO_HOST, &XMP_SOUND_KIT);
    EXPECT_EQ(load_sb16(), 6);

    audio_opened = audio_closed = 0;
    pc_test_reset(&COUNTING_HOST, &XMP_SOUND_KIT);
    pc_test_set_heap_limit(4095);
    EXPECT_EQ(load_sb16(), 8);
    EXPECT_EQ(audio_opened, audio_closed) << "the device is closed again on failure";

    pc_test_set_heap_limit(640 * 1024);
    EXPECT_EQ(load_sb16(), 0);
    EXPECT_EQ(pc_test_heap_in_use(), 4096u);
    XMP_SOUND_KIT.free_driver();
    XMP_SOUND_KIT.free_driver();  // a second release does nothing
    EXPECT_EQ(audio_opened, 2);
    EXPECT_EQ(audio_closed, 2);
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

// --- modules ---

TEST_F(KitTest, GdmRecordTakesTheRawTitleAndPanMapOneByteLater)
{
    // Control bytes and trailing spaces, which libxmp would clean, and all 32 bytes in use.
    const std::string title = std::string("\x0E Tune \x0E") + std::string(24, ' ');
    Bytes module = tiny_gdm(title, 3);
    module[81 + 1] = 15;  // pan map: 8, 15, 8, then 255
    write("tune.gdm", module);
    ModuleHeader header;
    ASSERT_EQ(load_module("tune.gdm", header), 0);
    EXPECT_EQ(std::string(header.song_title, 32), title);
    const std::uint8_t expected_map[4] = {8, 15, 8, NOT_USED};
    EXPECT_EQ(std::memcmp(header.channel_map, expected_map, 4), 0);
    EXPECT_EQ(mapped_channels(header), 3);
    EXPECT_THAT(header.kit_private_head, testing::Each(0)) << "the rest of the record is ours";
}

TEST_F(KitTest, ModulesLoadWhereverTheyStartAndWhateverTheirFormat)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t offset;
        const char* title;
        int channels;
    };
    Bytes behind_other_data(16, 0x77);
    const Bytes gdm = tiny_gdm("Inside", 2);
    behind_other_data.insert(behind_other_data.end(), gdm.begin(), gdm.end());
    const Bytes small = tiny_gdm("", 1, 1, 16);
    ASSERT_LT(small.size(), 256u);
    const Case cases[] = {
        {"GDM", tiny_gdm("Tiny Tune", 5), 0, "Tiny Tune", 5},
        {"GDM at an offset", behind_other_data, 16, "Inside", 2},
        {"GDM under 256 bytes", small, 0, "", 1},
        {"ProTracker module", tiny_mod("Four Voices"), 0, "Four Voices", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("module", c.bytes);
        ModuleHeader header;
        EXPECT_EQ(load_module("module", header, c.offset), 0);
        EXPECT_EQ(std::string(header.song_title, strnlen(header.song_title, 32)), c.title);
        EXPECT_EQ(mapped_channels(header), c.channels);
        XMP_SOUND_KIT.unload_module();
        EXPECT_EQ(pc_test_heap_in_use(), 0u);
    }
}

TEST_F(KitTest, ModulesThatCannotBeLoadedGiveTheirCodes)
{
    const Bytes gdm = tiny_gdm("Tiny Tune", 2);
    Bytes wrong_pattern_length = gdm;
    wrong_pattern_length[157 + 1 + 62] = 0xFF;  // the pattern claims to run far past its rows
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t offset;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"garbage", Bytes(600, 0x3C), 0, 2},
        {"empty file", {}, 0, 2},
        {"offset at the end", gdm, static_cast<std::uint32_t>(gdm.size()), 2},
        {"GDM cut inside its header", Bytes(gdm.begin(), gdm.begin() + 120), 0, 1},
        {"GDM cut before its second magic", Bytes(gdm.begin(), gdm.begin() + 40), 0, 1},
        {"GDM cut inside its pattern", Bytes(gdm.begin(), gdm.begin() + 230), 0, 1},
        {"GDM with a broken pattern", wrong_pattern_length, 0, 1},
        // libxmp loads these, and may then mix for ever without a sample.
        {"GDM whose first order names a pattern it lacks", with_orders(gdm, {5, 0}), 0, 1},
        {"GDM whose last order names a pattern it lacks", with_orders(gdm, {0, 0, 1}), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("module", c.bytes);
        ModuleHeader header;
        EXPECT_EQ(load_module("module", header, c.offset), c.code);
        EXPECT_EQ(pc_test_heap_in_use(), 0u);
    }
}

TEST_F(KitTest, ModuleLargerThanTheHeapAllowsIsOutOfMemory)
{
    const Bytes gdm = tiny_gdm("Tiny Tune", 2);
    write("tune.gdm", gdm);
    pc_test_set_heap_limit(static_cast<std::uint32_t>(gdm.size()) - 1);
    ModuleHeader header;
    EXPECT_EQ(load_module("tune.gdm", header), 4);

    pc_test_set_heap_limit(static_cast<std::uint32_t>(gdm.size()));
    EXPECT_EQ(load_module("tune.gdm", header), 0);
}

static std::string padded(std::string text)
{
    text.resize(32, '\0');
    return text;
}

TEST(KitRealModules, LoadWithTheirRawTitlesAndMappedChannels)
{
    const std::filesystem::path gdm_folder = TAVREL_SHARED_TESTDATA "/gdm/";
    if (!std::filesystem::exists(gdm_folder)) GTEST_SKIP() << "no shared GDM files here";
    struct Case {
        const char* file;
        std::string title;  // all 32 bytes
        int channels;
    };
    const Case cases[] = {
        {"small.gdm", padded(""), 1},
        {"sq2-over.gdm", padded("STUPIDER QUEST"), 1},
        {"drivin.gdm", padded("hardrockystuff"), 6},
        {"3d_foot.gdm", padded("finally..i-play"), 4},
        {"STARDSTM.GDM", padded("stardust memories"), 4},
        {"mod10.gdm", std::string(10, ' ') + "\x0E Euphorium \x0E" + std::string(9, ' '), 8},
        {"jupiter.gdm", padded("Jupiter"), 6},
    };
    pc_test_reset(nullptr, &XMP_SOUND_KIT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Read in place: the machine opens files in its current folder.
        const std::filesystem::path original = std::filesystem::current_path();
        std::filesystem::current_path(gdm_folder);
        const int handle = pc_file_open(c.file);
        std::filesystem::current_path(original);
        ASSERT_GE(handle, 0);
        std::uint16_t flags = 0;
        ModuleHeader header;
        XMP_SOUND_KIT.load_module(handle, 0, &flags, &header);
        pc_file_close(handle);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(std::string(header.song_title, 32), c.title);
        int channels = 0;
        for (const std::uint8_t entry : header.channel_map) channels += entry != NOT_USED;
        EXPECT_EQ(channels, c.channels);
        XMP_SOUND_KIT.unload_module();
    }
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

// --- output ---

TEST_F(KitTest, MixIsSoundOnlyWhilePlaybackRuns)
{
    write("tune.gdm", tiny_gdm("Tiny Tune", 4));
    EXPECT_THAT(mix(1000), testing::Each(0)) << "nothing loaded";

    ASSERT_EQ(load_sb16(), 0);
    ModuleHeader header;
    ASSERT_EQ(load_module("tune.gdm", header), 0);
    EXPECT_EQ(XMP_SOUND_KIT.start_output(4, 0), AUDIO_RATE_HZ);
    EXPECT_THAT(mix(1000), testing::Each(0)) << "output started, playback not yet";

    XMP_SOUND_KIT.start_playback();
    // More than the mixing buffer's 1024 frames in one call: mixed piece by piece.
    const std::vector<std::int16_t> playing = mix(3000);
    EXPECT_THAT(std::vector<std::int16_t>(playing.begin(), playing.begin() + 200),
                testing::Contains(testing::Ne(0)));
    EXPECT_THAT(std::vector<std::int16_t>(playing.end() - 200, playing.end()),
                testing::Contains(testing::Ne(0)));

    XMP_SOUND_KIT.stop_playback();
    EXPECT_THAT(mix(1000), testing::Each(0)) << "playback stopped";
    XMP_SOUND_KIT.start_playback();
    EXPECT_THAT(mix(1000), testing::Contains(testing::Ne(0))) << "playback again";

    stop_everything();
    EXPECT_THAT(mix(1000), testing::Each(0)) << "all stopped";
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

// At the device's rate, and at the lowest libxmp takes, which the fuzzing harness mixes at:
// the player goes through the same ticks.
TEST_F(KitTest, ModulePlaysOnPastItsEndAtAnyMixingRate)
{
    write("tune.gdm", tiny_gdm("Tiny Tune", 1));  // one pattern: 7.68 s a pass
    for (const std::uint32_t rate : {AUDIO_RATE_HZ, std::uint32_t{4000}}) {
        SCOPED_TRACE(rate);
        kit_xmp_set_mixing_rate(static_cast<int>(rate));
        ASSERT_EQ(load_sb16(), 0);
        ModuleHeader header;
        ASSERT_EQ(load_module("tune.gdm", header), 0);
        XMP_SOUND_KIT.start_output(1, 0);
        XMP_SOUND_KIT.start_playback();
        // 50 ticks a second, 384 (64 rows at speed 6) to a pass.
        for (int second = 0; second < 7; ++second) mix(rate);
        KitXmpProgress progress = kit_xmp_progress();
        EXPECT_NEAR(progress.ticks, 350, 1);
        EXPECT_EQ(progress.loops, 0);
        for (int second = 7; second < 9; ++second) mix(rate);
        progress = kit_xmp_progress();
        EXPECT_NEAR(progress.ticks, 450, 1);
        EXPECT_EQ(progress.loops, 1) << "the song has come round to its loop once";
        EXPECT_FALSE(progress.stuck);
        EXPECT_THAT(mix(1000), testing::Contains(testing::Ne(0)));
        stop_everything();
    }
    kit_xmp_set_mixing_rate(static_cast<int>(AUDIO_RATE_HZ));
}

// Whatever libxmp does with a module, mixing must come back. A module of no channels whose
// order list starts with its end mark loads, and libxmp's ticks then give no sound at all.
TEST_F(KitTest, AModuleThatGivesNoSoundEndsTheMusicWithOneLine)
{
    write("stuck.gdm", with_orders(tiny_gdm("Stuck", 0), {0xFF, 0}));
    ASSERT_EQ(load_sb16(), 0);
    ModuleHeader header;
    ASSERT_EQ(load_module("stuck.gdm", header), 0);
    XMP_SOUND_KIT.start_output(0, 0);
    XMP_SOUND_KIT.start_playback();
    testing::internal::CaptureStderr();
    EXPECT_THAT(mix(3000), testing::Each(0));
    EXPECT_TRUE(kit_xmp_progress().stuck);
    XMP_SOUND_KIT.stop_playback();
    XMP_SOUND_KIT.start_playback();
    EXPECT_THAT(mix(3000), testing::Each(0)) << "the music stays ended";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the music ends"), std::string::npos) << said;

    // The next module plays.
    stop_everything();
    write("tune.gdm", tiny_gdm("Tiny Tune", 4));
    ASSERT_EQ(load_sb16(), 0);
    ASSERT_EQ(load_module("tune.gdm", header), 0);
    XMP_SOUND_KIT.start_output(4, 0);
    XMP_SOUND_KIT.start_playback();
    EXPECT_THAT(mix(1000), testing::Contains(testing::Ne(0)));
}

std::atomic<bool> audio_thread_stops{false};

// What a window's audio thread does while the show runs.
void mix_until_told()
{
    std::int16_t sound[2 * 512];
    while (!audio_thread_stops) XMP_SOUND_KIT.mix(sound, 512);
}

// The intro starts and stops the music while the audio thread mixes: the kit's lock keeps
// the two apart (ThreadSanitizer checks this test), and nothing is lost or left behind.
TEST_F(KitTest, TheAudioThreadMixesWhileTheIntroCallsTheKit)
{
    write("tune.gdm", tiny_gdm("Tiny Tune", 4));
    audio_thread_stops = false;
    std::thread audio_thread(mix_until_told);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(load_sb16(), 0);
        ModuleHeader header;
        ASSERT_EQ(load_module("tune.gdm", header), 0);
        XMP_SOUND_KIT.start_output(4, 0);
        XMP_SOUND_KIT.start_playback();
        stop_everything();
    }
    audio_thread_stops = true;
    audio_thread.join();
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

void mix_a_little()
{
    std::int16_t sound[2 * 256];
    pc_audio_render(sound, 256);
}

// As a window closes its sound device on the way out, it waits for the audio thread's mix.
void power_off_waiting_for_a_mix(int)
{
    std::thread audio_thread(mix_a_little);
    audio_thread.join();
}

// A heap error as the kit gives a block back ends the program the machine's way, where the
// host waits for a last mix: the kit must not be holding its lock then.
TEST_F(KitTest, AHeapErrorAsTheKitLetsGoEndsTheProgram)
{
    struct LetGoCase { const char* name; void (*let_go)(); };
    const LetGoCase cases[] = {
        {"unloading the module", XMP_SOUND_KIT.unload_module},
        {"freeing the driver", XMP_SOUND_KIT.free_driver},
    };
    write("tune.gdm", tiny_gdm("Tiny Tune", 4));
    for (const LetGoCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host = {};
        host.power_off = power_off_waiting_for_a_mix;
        pc_test_reset(&host, &XMP_SOUND_KIT);
        ASSERT_EQ(load_sb16(), 0);
        ModuleHeader header;
        ASSERT_EQ(load_module("tune.gdm", header), 0);
        XMP_SOUND_KIT.start_output(4, 0);
        XMP_SOUND_KIT.start_playback();
        EXPECT_EXIT(
            {
                alarm(20);  // a hang ends as SIGALRM, not as the status looked for
                next_far_free_fails = true;
                c.let_go();
            },
            testing::ExitedWithCode(3), "is not a block of the far heap");
        stop_everything();
    }
    pc_test_reset();
}

TEST_F(KitTest, StopsDoNothingWhenNothingWasStarted)
{
    stop_everything();
    EXPECT_EQ(XMP_SOUND_KIT.start_output(4, 0), 0) << "no driver, no output";
    XMP_SOUND_KIT.start_playback();
    EXPECT_THAT(mix(100), testing::Each(0));
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

TEST_F(KitTest, EmsFollowsTheMachine)
{
    EXPECT_EQ(XMP_SOUND_KIT.ems_present(), 0);
    pc_test_set_ems(true);
    EXPECT_EQ(XMP_SOUND_KIT.ems_present(), 1);
}
