// sound_test.cpp - the kit's operations through the active kit, the host's sound device, and
// the capture's sound pushed sample for sample with the clock.
#include "recording_host.h"

#include "common/test_files.h"
#include "kit/kit_driver_file.h"
#include "kit/kit_xmp.h"
#include "music/tiny_gdm.h"
#include "pc/kit.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t LINES_PER_REFRESH = 449;

// --- a kit that writes down what it is asked ---

std::vector<std::string> kit_calls;

std::uint16_t fake_load_driver(const char* file_name, std::uint32_t offset,
                               std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                               std::uint16_t* base_port, std::uint8_t* irq_level,
                               std::uint8_t* dma_channel)
{
    kit_calls.push_back(std::string("load_driver ") + file_name + " " + std::to_string(offset) +
                        " " + std::to_string(mixing_rate_khz) + " " +
                        std::to_string(buffer_bytes));
    *base_port = 0x240;
    *irq_level = 11;
    *dma_channel = 1;
    return 6;
}
std::uint16_t fake_ems_present()
{
    kit_calls.push_back("ems_present");
    return 1;
}
void fake_load_module(int handle, std::uint32_t offset, std::uint16_t* flags, ModuleHeader*)
{
    kit_calls.push_back("load_module " + std::to_string(handle) + " " + std::to_string(offset) +
                        " " + std::to_string(*flags));
    *flags = 2;
}
std::uint16_t fake_start_output(std::uint8_t channels, std::uint8_t setting)
{
    kit_calls.push_back("start_output " + std::to_string(channels) + " " +
                        std::to_string(setting));
    return 44100;
}
void fake_start_playback() { kit_calls.push_back("start_playback"); }
void fake_stop_playback() { kit_calls.push_back("stop_playback"); }
void fake_stop_output() { kit_calls.push_back("stop_output"); }
void fake_unload_module() { kit_calls.push_back("unload_module"); }
void fake_free_driver() { kit_calls.push_back("free_driver"); }
void fake_mix(std::int16_t* stereo, std::uint32_t frames)
{
    std::memset(stereo, 0, frames * 2 * sizeof stereo[0]);
}

const SoundKit FAKE_KIT = {fake_load_driver,    fake_ems_present,   fake_load_module,
                           fake_start_output,   fake_start_playback, fake_stop_playback,
                           fake_stop_output,    fake_unload_module, fake_free_driver,
                           fake_mix};

TEST(Sound, KitOperationsGoToTheActiveKitArgumentsAndResultsIntact)
{
    pc_test_reset();
    pc_test_use_kit(&FAKE_KIT);
    kit_calls.clear();
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF;
    std::uint8_t dma = 0xFF;
    EXPECT_EQ(kit_load_driver("GUS.MSE", 12, 45, 4096, &port, &irq, &dma), 6);
    EXPECT_EQ(port, 0x240);
    EXPECT_EQ(irq, 11);
    EXPECT_EQ(dma, 1);
    EXPECT_EQ(kit_ems_present(), 1);
    std::uint16_t flags = 1;
    ModuleHeader header;
    kit_load_module(7, 3, &flags, &header);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(kit_start_output(8, 0), 44100);
    kit_start_playback();
    kit_stop_playback();
    kit_stop_output();
    kit_unload_module();
    kit_free_driver();
    const std::vector<std::string> expected = {
        "load_driver GUS.MSE 12 45 4096", "ems_present",  "load_module 7 3 1",
        "start_output 8 0",               "start_playback", "stop_playback",
        "stop_output",                    "unload_module",  "free_driver"};
    EXPECT_EQ(kit_calls, expected);

    // Taken out, and after a reset, no card answers: no driver, so no output.
    pc_test_use_kit(nullptr);
    EXPECT_EQ(kit_start_output(8, 0), 0);
    pc_test_use_kit(&FAKE_KIT);
    pc_test_reset();
    EXPECT_EQ(kit_start_output(8, 0), 0);
}

TEST(Sound, TheDeviceOpensAndClosesThroughTheHost)
{
    Host host = recording_host();
    pc_test_reset(&host);
    EXPECT_TRUE(pc_audio_open());
    recording.audio_device = false;
    EXPECT_FALSE(pc_audio_open());
    pc_audio_close();
    EXPECT_EQ(recording.audio_rates, (std::vector<std::uint32_t>{45000, 45000}));
    EXPECT_EQ(recording.audio_closes, 1);

    // A host without a device of its own always has one.
    pc_test_reset();
    EXPECT_TRUE(pc_audio_open());
    pc_audio_close();
}

// Frames whose moment, n / 45000 s, lies before `ns` nanoseconds.
std::size_t frames_before_ns(std::int64_t ns)
{
    return static_cast<std::size_t>((ns * 45 + 999999) / 1000000);
}

TEST(Sound, CatchingUpPushesEveryFrameWhoseMomentHasPassed)
{
    struct CatchUpCase {
        const char* name;
        std::int64_t ns;
    };
    const CatchUpCase cases[] = {
        {"power-on", 0},
        {"a nanosecond in: frame 0", 1},
        {"just before frame 1", 22222},
        {"just after frame 1", 22223},
        {"one second", 1000000000},
        {"a minute and a bit", 60000000001},
    };
    for (const CatchUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host = recording_host();
        pc_test_use_kit(&FAKE_KIT);
        power_on_at_ns(c.ns, &host);
        pc_audio_catch_up();
        EXPECT_EQ(recording.audio.size(), 2 * frames_before_ns(c.ns));
    }
}

TEST(Sound, EachRefreshPictureComesWithTheSoundUpToItsMoment)
{
    Host host = recording_host();
    pc_test_reset(&host);
    pc_test_advance_ns(line_start_ns_up(300 * LINES_PER_REFRESH));
    pc_bios_ticks();
    ASSERT_EQ(recording.pictures.size(), 300u);
    for (const RecordedPicture& picture : recording.pictures) {
        SCOPED_TRACE(picture.number);
        // Picture n is taken at line 449 n + 414; a line is 800 / 25175000 s.
        const std::int64_t line = static_cast<std::int64_t>(picture.number) * LINES_PER_REFRESH +
                                  414;
        const std::int64_t numerator = line * 800 * 45000;
        EXPECT_EQ(picture.audio_frames,
                  static_cast<std::size_t>((numerator + 25175000 - 1) / 25175000));
    }
    EXPECT_EQ(recording.audio.size(), 2 * recording.pictures.back().audio_frames);
}

// --- the kit handed over, and none ---

// A kit whose sound tells its frames apart: the nth frame it mixes is (n, -n).
std::int16_t ramp_next = 0;

void ramp_mix(std::int16_t* stereo, std::uint32_t frames)
{
    for (std::uint32_t i = 0; i < frames; ++i) {
        stereo[2 * i] = ramp_next;
        stereo[2 * i + 1] = static_cast<std::int16_t>(-ramp_next);
        ++ramp_next;
    }
}

const SoundKit RAMP_KIT = {fake_load_driver,    fake_ems_present,   fake_load_module,
                           fake_start_output,   fake_start_playback, fake_stop_playback,
                           fake_stop_output,    fake_unload_module, fake_free_driver,
                           ramp_mix};

TEST(Sound, TheKitHandedOverAtPowerOnMixesForTheCaptureAndForARealTimeHost)
{
    Host host = recording_host();
    ramp_next = 0;
    pc_power_on(host, &RAMP_KIT);
    kit_calls.clear();
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF;
    std::uint8_t dma = 0xFF;
    EXPECT_EQ(kit_load_driver("SB16.MSE", 0, 45, 4096, &port, &irq, &dma), 6);
    EXPECT_EQ(kit_calls, std::vector<std::string>{"load_driver SB16.MSE 0 45 4096"});

    // A tenth of a second: 4500 frames, more than one push, each frame once and in order.
    pc_test_advance_ns(100000000);
    pc_audio_catch_up();
    ASSERT_EQ(recording.audio.size(), 2u * 4500);
    for (std::size_t i = 0; i < 4500; ++i) {
        ASSERT_EQ(recording.audio[2 * i], static_cast<std::int16_t>(i)) << "frame " << i;
        ASSERT_EQ(recording.audio[2 * i + 1], static_cast<std::int16_t>(-i)) << "frame " << i;
    }
    std::vector<std::int16_t> pulled(2 * 3);
    pc_audio_render(pulled.data(), 3);
    EXPECT_EQ(pulled, (std::vector<std::int16_t>{4500, -4500, 4501, -4501, 4502, -4502}));
}

TEST(Sound, WithoutAKitNoCardAnswersAndTheSoundIsSilence)
{
    Host host = recording_host();
    pc_power_on(host, nullptr);
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF;
    std::uint8_t dma = 0xFF;
    EXPECT_EQ(kit_load_driver("SB16.MSE", 0, 45, 4096, &port, &irq, &dma), 6)
        << "Sound device does not respond";
    EXPECT_EQ(port, 0xFFFF);
    EXPECT_EQ(irq, 0xFF);
    EXPECT_EQ(dma, 0xFF);
    EXPECT_TRUE(recording.audio_rates.empty()) << "the host's device is never opened";
    EXPECT_EQ(kit_ems_present(), 0);
    std::uint16_t flags = 0;
    ModuleHeader header;
    kit_load_module(0, 0, &flags, &header);
    EXPECT_NE(flags, 0);
    EXPECT_EQ(kit_start_output(4, 0), 0);
    kit_start_playback();
    EXPECT_EQ(pc_test_heap_in_use(), 0u);

    pc_test_advance_ns(100000000);
    pc_audio_catch_up();
    ASSERT_EQ(recording.audio.size(), 2u * 4500);
    for (std::int16_t sample : recording.audio) ASSERT_EQ(sample, 0);
    std::vector<std::int16_t> pulled(2 * 100, 0x55);
    pc_audio_render(pulled.data(), 100);
    EXPECT_EQ(pulled, std::vector<std::int16_t>(2 * 100, 0));
    kit_stop_playback();
    kit_stop_output();
    kit_unload_module();
    kit_free_driver();
}

// The real kit mixes what it plays into the capture from the sample its playback starts on;
// another kit in its place mixes its own sound, the fake kit's silence.
class SoundCapture : public ::testing::Test {
protected:
    ScratchFolder folder;

    void SetUp() override
    {
        folder.enter();
        const std::vector<std::uint8_t> tune = tiny_gdm("Capture", 4);
        std::ofstream("tune.gdm", std::ios::binary)
            .write(reinterpret_cast<const char*>(tune.data()),
                   static_cast<std::streamsize>(tune.size()));
        std::uint8_t driver[DRIVER_HEADER_BYTES];
        driver_header_encode(5, driver);
        std::ofstream("SB16.MSE", std::ios::binary)
            .write(reinterpret_cast<const char*>(driver), sizeof driver);
    }

    void TearDown() override
    {
        XMP_SOUND_KIT.stop_playback();
        XMP_SOUND_KIT.stop_output();
        XMP_SOUND_KIT.unload_module();
        XMP_SOUND_KIT.free_driver();
        pc_test_reset();
    }

    // Starts the tune a second after power-on (loading the module takes a little of that
    // second) and captures another second; *start is the sound frame playback began on.
    void capture_start_at_one_second(std::size_t* start)
    {
        std::uint16_t port = 0x220;
        std::uint8_t irq = 5;
        std::uint8_t dma = 1;
        ASSERT_EQ(kit_load_driver("SB16.MSE", 0, 45, 4096, &port, &irq, &dma), 0);
        const int handle = pc_file_open("tune.gdm");
        ASSERT_GE(handle, 0);
        std::uint16_t flags = 0;
        ModuleHeader header;
        kit_load_module(handle, 0, &flags, &header);
        pc_file_close(handle);
        ASSERT_EQ(flags, 0);
        kit_start_output(4, 0);
        pc_test_advance_ns(1000000000 - pc_time_ns());
        kit_start_playback();
        *start = recording.audio.size() / 2;
        pc_test_advance_ns(1000000000);
        pc_audio_catch_up();
    }
};

TEST_F(SoundCapture, MusicStartsOnTheSampleOfItsStartAndAnotherKitIsSilent)
{
    Host host = recording_host();
    pc_test_reset(&host, &XMP_SOUND_KIT);
    std::size_t start = 0;
    capture_start_at_one_second(&start);
    // The second ends between two sound frames; each side of it may hold the frame at it.
    EXPECT_NEAR(static_cast<double>(start), 45000, 1);
    ASSERT_NEAR(static_cast<double>(recording.audio.size()), 2.0 * (start + 45000), 2);
    bool quiet_before = true;
    for (std::size_t i = 0; i < 2 * start; ++i) {
        quiet_before = quiet_before && recording.audio[i] == 0;
    }
    EXPECT_TRUE(quiet_before);
    bool sound_after = false;
    for (std::size_t i = 2 * start; i < 2 * start + 400; ++i) {
        sound_after = sound_after || recording.audio[i] != 0;
    }
    EXPECT_TRUE(sound_after);

    host = recording_host();
    pc_test_reset(&host, &XMP_SOUND_KIT);
    capture_start_at_one_second(&start);
    recording.audio.clear();
    pc_test_use_kit(&FAKE_KIT);
    pc_test_advance_ns(1000000000);
    pc_audio_catch_up();
    ASSERT_EQ(recording.audio.size(), 2u * 45000);
    bool quiet = true;
    for (std::int16_t sample : recording.audio) quiet = quiet && sample == 0;
    EXPECT_TRUE(quiet);
    pc_test_use_kit(nullptr);
}

}  // namespace
