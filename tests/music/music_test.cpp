// music_test.cpp - music start-up and shutdown against a recording kit, and once against the
// real kit over libxmp.
#include "music/music.h"

#include "common/test_files.h"
#include "kit/kit_driver_file.h"
#include "kit/kit_xmp.h"
#include "music/tiny_gdm.h"
#include "pc/pc_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The exact text music_start prints before anything else on every path tested here; tests compare
// the console against BANNER plus one expected line, so this must track music_start's output byte
// for byte.
const std::string BANNER =
    "\nBWSB Module Player\n"
    "Tavrel Sound Kit (c) 2026 Tavrel Industries. Free to share.\n"
    "\n";

// --- a kit that writes down every call and answers as the test says ---

struct KitScript {
    // What record_load_driver returns: 0 lets start-up go on to the module, while each nonzero
    // code from 1 up prints one failure line and ends start-up with only the driver call made.
    std::uint16_t driver_code = 0;
    // What record_ems_present answers; the EMS test shows only bit 0 of it reaches the flags
    // passed to load_module, so 2 gives flags=0 and 0xFFFF gives flags=1.
    std::uint16_t ems = 0;
    // Written back through load_module's flags; the module header is copied out only when this is
    // 0.
    std::uint16_t module_code = 0;
    ModuleHeader header = {};
    // Returned by start_output and printed unchanged as the "Oversampling" rate.
    std::uint16_t rate_hz = 45000;
};

// Shared by every recording hook and reset to defaults in SetUp, so a test starts with the driver
// and module both succeeding at 45000 Hz unless it changes a field.
KitScript script;
// Every kit call in order, one formatted line each; cleared in SetUp and at the top of each case
// loop so whole-vector comparisons see only the current start or stop.
std::vector<std::string> calls;

// Formats up to four unsigned values into a 160-byte buffer; arguments the format does not name
// are ignored, and longer output is cut off by snprintf.
std::string text_of(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0,
                    unsigned d = 0)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    return line;
}

std::uint16_t record_load_driver(const char* file_name, std::uint32_t offset,
                                 std::uint8_t rate_khz, std::uint16_t buffer_bytes,
                                 std::uint16_t* base_port, std::uint8_t* irq_level,
                                 std::uint8_t* dma_channel)
{
    // The port, IRQ and DMA are read through the pointers as music_start set them and logged, port
    // in hex; with config words 0xFFFF, 0x0A0A, 0xFF03 the 8-bit IRQ and DMA parameters hold only
    // the low bytes, giving "port=FFFF irq=10 dma=3".
    calls.push_back(std::string("load_driver ") + file_name +
                    text_of(" %u %u %u", offset, rate_khz, buffer_bytes) +
                    text_of(" port=%X irq=%u dma=%u", *base_port, *irq_level, *dma_channel));
    // The pointed-to port, IRQ and DMA are left untouched, so this kit never reports detected
    // settings back.
    return script.driver_code;
}

std::uint16_t record_ems_present()
{
    calls.push_back("ems_present");
    return script.ems;
}

void record_load_module(int handle, std::uint32_t offset, std::uint16_t* flags,
                        ModuleHeader* header)
{
    // The handle must be the module file, open and readable from the start.
    char magic[6] = {};
    // Seeking to 0 first makes the logged magic prove the handle reads the module from its start,
    // whatever position the caller left it at.
    pc_file_seek(handle, 0, PC_SEEK_SET);
    // The sixth byte of magic stays zero, so the five bytes read print as a terminated string such
    // as "GDM\xFEx".
    pc_file_read(handle, magic, 5);
    calls.push_back(std::string("load_module ") + magic + text_of(" %u flags=%u", offset, *flags));
    *flags = script.module_code;
    // On a nonzero code the header is left as the caller had it, matching the module-failure test,
    // where start-up stops after three calls.
    if (script.module_code == 0) *header = script.header;
}

std::uint16_t record_start_output(std::uint8_t channels, std::uint8_t setting)
{
    // Logs the channel count music_start derived from the header and its second argument; the
    // tests always expect "0" there.
    calls.push_back(text_of("start_output %u %u", channels, setting));
    return script.rate_hz;
}

void record_start_playback() { calls.push_back("start_playback"); }
void record_stop_playback() { calls.push_back("stop_playback"); }
void record_stop_output() { calls.push_back("stop_output"); }
void record_unload_module() { calls.push_back("unload_module"); }
void record_free_driver() { calls.push_back("free_driver"); }
// Fills frames stereo pairs, frames * 2 samples, with silence.
void record_mix(std::int16_t* stereo, std::uint32_t frames)
{
    std::memset(stereo, 0, frames * 2 * sizeof stereo[0]);
}

// Positional initialization: the hooks must stay in SoundKit's member order, or calls would be
// logged under the wrong name.
const SoundKit RECORDING_KIT = {record_load_driver,   record_ems_present,   record_load_module,
                                record_start_output,  record_start_playback, record_stop_playback,
                                record_stop_output,   record_unload_module, record_free_driver,
                                record_mix};

// On the way out of the process: what was printed and what the kit saw, for a death test.
void dump_on_power_off(int)
{
    // Both the console and the bracketed call log go to stderr, so a death test's StrEq can match
    // the printed lines followed by, for example, "[load_driver GUS.MSE 0 45 4096 port=220 irq=5
    // dma=1]".
    std::fputs(pc_test_console().c_str(), stderr);
    for (const std::string& call : calls) std::fprintf(stderr, "[%s]", call.c_str());
    std::fflush(stderr);
}

// Only the seventh slot, the exit hook, is set; the tests that use this host read stderr through
// it.
const Host DUMPING_HOST = {false, nullptr, nullptr, nullptr, nullptr, nullptr, dump_on_power_off,
                            nullptr};

// Builds MSE.CFG as five little-endian 16-bit words: device, port, IRQ, DMA and 0. Device 5 with
// the defaults gives 05 00 20 02 05 00 01 00 00 00, ten bytes, and the "short file" case keeps
// only the first four.
std::vector<std::uint8_t> config_bytes(std::uint16_t device, std::uint16_t port = 0x220,
                                       std::uint16_t irq = 5, std::uint16_t dma = 1)
{
    const std::uint16_t words[5] = {device, port, irq, dma, 0};
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

ModuleHeader header_with(const char* title, int channels)
{
    ModuleHeader header;
    // Filling with 0xAA first means any field music_start wrongly read as zero would show up in
    // the report.
    std::memset(&header, 0xAA, sizeof header);
    std::memset(header.song_title, 0, sizeof header.song_title);
    std::memcpy(header.song_title, title, std::strlen(title));
    // The first channels entries get 8 and the rest CHANNEL_NOT_USED; the scattered case shows the
    // tests expect every entry other than CHANNEL_NOT_USED to count, whatever its slot or value.
    for (int i = 0; i < 32; ++i) header.channel_map[i] = i < channels ? 8 : CHANNEL_NOT_USED;
    return header;
}

class MusicTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scratch folder is entered first, so the relative names music_start opens and the
        // files write() creates meet in the same place.
        scratch.enter();
        start_machine(nullptr);
        calls.clear();
        script = KitScript{};
        script.header = header_with("Lumacor", 4);
        music_enabled = true;
        // Five bytes are enough for the recording kit, which only reads the magic; MSE.CFG is left
        // for each test to write.
        write("lumacor.gdm", {'G', 'D', 'M', 0xFE, 'x'});
    }

    void TearDown() override
    {
        pc_test_use_kit(nullptr);
    }

    static void start_machine(const Host* host)
    {
        // Reset before attaching the kit; case loops call this again so each case's console
        // comparison starts empty.
        pc_test_reset(host);
        pc_test_use_kit(&RECORDING_KIT);
    }

    void write(const char* name, const std::vector<std::uint8_t>& bytes)
    {
        // Overwrites any earlier file of that name, which case loops rely on when they rewrite
        // MSE.CFG.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    ScratchFolder scratch;
    // Declared after scratch, so scratch is built first and its path is ready when this copy is
    // taken.
    const std::filesystem::path folder = scratch.path;
};

// The full start with device 5 and the default script: SB16.MSE at offset 0, 45 kHz and a
// 4096-byte buffer, flags=0 because ems is 0, then output for the header's 4 channels.
const std::vector<std::string> PLAYING_CALLS = {
    "load_driver SB16.MSE 0 45 4096 port=220 irq=5 dma=1", "ems_present",
    "load_module GDM\xFEx 0 flags=0", "start_output 4 0", "start_playback"};

// Shutdown undoes start-up in reverse order.
const std::vector<std::string> STOP_CALLS = {"stop_playback", "stop_output", "unload_module",
                                             "free_driver"};

}  // namespace

// --- the configuration ---

TEST_F(MusicTest, NoDeviceMakesNoKitCallAndPrintsOnlyTheBanner)
{
    // Device 0 is the one case here that clears music_enabled, and no kit call is made at all.
    write("MSE.CFG", config_bytes(0));
    music_start();
    EXPECT_EQ(pc_test_console(), BANNER);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(music_enabled);
}

TEST_F(MusicTest, DeviceNumberPicksTheDriverAndOnlyLowBytesOfIrqAndDmaGoToTheKit)
{
    struct Case {
        std::vector<std::uint8_t> config;
        const char* expected_call;
    };
    // Device 1 picks GUS.MSE, 5 SB16.MSE and 6 PAS.MSE.
    const Case cases[] = {
        {config_bytes(1, 0x240, 11, 1), "load_driver GUS.MSE 0 45 4096 port=240 irq=11 dma=1"},
        {config_bytes(5, 0x220, 5, 1), "load_driver SB16.MSE 0 45 4096 port=220 irq=5 dma=1"},
        {config_bytes(6, 0xFFFF, 0x0A0A, 0xFF03),
         "load_driver PAS.MSE 0 45 4096 port=FFFF irq=10 dma=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_call);
        calls.clear();
        write("MSE.CFG", c.config);
        script.driver_code = 6;  // stop right after the driver
        music_start();
        EXPECT_THAT(calls, testing::ElementsAre(c.expected_call));
    }
}

TEST_F(MusicTest, ConfigurationNamingNoDriverPrintsOneLineAndStaysSilent)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> config;
        const char* line;
    };
    const Case cases[] = {
        {"device past the last driver", config_bytes(7),
         "MSE.CFG names sound device 7, which has no driver: no music this time\n"},
        {"short file", {5, 0, 0x20, 2},
         "MSE.CFG is damaged (4 of 10 bytes read): no music this time\n"},
        {"empty file", {}, "MSE.CFG is damaged (0 of 10 bytes read): no music this time\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike device 0, these three cases leave music_enabled set while making no kit call.
        start_machine(nullptr);
        calls.clear();
        write("MSE.CFG", c.config);
        music_start();
        EXPECT_EQ(pc_test_console(), BANNER + c.line);
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(music_enabled);
    }
}

// --- a start that works ---

TEST_F(MusicTest, SuccessfulStartPrintsTheReportAndCallsTheKitInOrder)
{
    write("MSE.CFG", config_bytes(5));
    script.header = header_with("Lumacor", 4);
    music_start();
    EXPECT_EQ(pc_test_console(), BANNER +
                                     "Loading Module: lumacor.gdm\n"
                                     "\n"
                                     "Lumacor.mod by Quillion\n"
                                     "Channels: 4  Song: Lumacor\n"
                                     "Oversampling: 45000 Hz\n");
    EXPECT_EQ(calls, PLAYING_CALLS);
    EXPECT_TRUE(music_enabled);

    calls.clear();
    music_stop();
    EXPECT_EQ(calls, STOP_CALLS);
}

TEST_F(MusicTest, ModuleFileNameIsFoundWhateverItsCase)
{
    std::filesystem::remove(folder / "lumacor.gdm");
    // Both names are written in the other case from the "lumacor.gdm" and "MSE.CFG" written
    // elsewhere, so music_start must match them regardless of case.
    write("LUMACOR.GDM", {'G', 'D', 'M', 0xFE, 'x'});
    write("mse.cfg", config_bytes(5));
    music_start();
    EXPECT_EQ(calls, PLAYING_CALLS);
}

TEST_F(MusicTest, EmsFlagIsBitZeroOfWhatTheKitAnswers)
{
    struct Case {
        std::uint16_t ems;
        const char* load_call;
    };
    const Case cases[] = {
        {0, "load_module GDM\xFEx 0 flags=0"},
        {1, "load_module GDM\xFEx 0 flags=1"},
        {2, "load_module GDM\xFEx 0 flags=0"},
        {0xFFFF, "load_module GDM\xFEx 0 flags=1"},
    };
    write("MSE.CFG", config_bytes(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ems);
        calls.clear();
        script.ems = c.ems;
        music_start();
        // calls[2] is load_module, after load_driver and ems_present.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[2], c.load_call);
    }
}

TEST_F(MusicTest, ChannelCountAndTitleComeFromTheModuleRecord)
{
    struct Case {
        const char* name;
        ModuleHeader header;
        const char* report;
        const char* output_call;
    };
    ModuleHeader full_title = header_with("", 32);
    std::memcpy(full_title.song_title, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
    // The record's next bytes are not text; nothing of them may show.
    std::memset(full_title.kit_private_middle, 'X', sizeof full_title.kit_private_middle);
    ModuleHeader scattered = header_with("gaps", 0);
    // Unused is only CHANNEL_NOT_USED, so 0, 16 and 254 in slots 3, 17 and 31 count as three
    // channels.
    scattered.channel_map[3] = 0;
    scattered.channel_map[17] = 16;
    scattered.channel_map[31] = 254;
    const Case cases[] = {
        {"every channel unused", header_with("Silence", 0), "Channels: 0  Song: Silence\n",
         "start_output 0 0"},
        {"32 channels, title without a zero byte", full_title,
         "Channels: 32  Song: ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n", "start_output 32 0"},
        {"used channels need not be the first", scattered, "Channels: 3  Song: gaps\n",
         "start_output 3 0"},
    };
    write("MSE.CFG", config_bytes(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_machine(nullptr);
        calls.clear();
        script.header = c.header;
        music_start();
        EXPECT_THAT(pc_test_console(),
                    testing::EndsWith(std::string("Lumacor.mod by Quillion\n") + c.report +
                                      "Oversampling: 45000 Hz\n"));
        // Five calls means start-up ran through start_playback.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[3], c.output_call);
    }
}

TEST_F(MusicTest, OutputRateIsPrintedAsTheKitReturnsIt)
{
    write("MSE.CFG", config_bytes(5));
    // 65535 is the largest value rate_hz can hold.
    script.rate_hz = 65535;
    music_start();
    EXPECT_THAT(pc_test_console(), testing::EndsWith("\nOversampling: 65535 Hz\n"));
}

// --- failures that leave the show silent ---

TEST_F(MusicTest, DriverFailurePrintsItsMessageAndGoesNoFurther)
{
    struct Case {
        std::uint16_t code;
        const char* message;
    };
    const Case cases[] = {
        {1, "Base I/O address autodetection failure\n"},
        {2, "IRQ level autodetection failure\n"},
        {3, "DMA channel autodetection failure\n"},
        {4, "DMA channel not supported\n"},
        {5, "Unknown error on MSE startup 5\n"},
        {6, "Sound device does not respond\n"},
        {7, "Memory control blocks destroyed\n"},
        {8, "Insufficient memory for mixing buffers\n"},
        {9, "Insufficient memory for MSE file\n"},
        {10, "MSE has invalid identification string (corrupt/non-existant)\n"},
        {11, "MSE disk read failure\n"},
        {12, "MVSOUND.SYS not loaded (required for PAS use)\n"},
        {13, "Unknown error on MSE startup 13\n"},
        {65535, "Unknown error on MSE startup 65535\n"},
    };
    write("MSE.CFG", config_bytes(5));
    // Without a module file: a failed driver must return before the module is looked for.
    std::filesystem::remove(folder / "lumacor.gdm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        start_machine(nullptr);
        calls.clear();
        script.driver_code = c.code;
        music_start();
        EXPECT_EQ(pc_test_console(), BANNER + c.message);
        // Only load_driver was called, so no free_driver follows a failed driver.
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_TRUE(music_enabled);
    }
}

TEST_F(MusicTest, ModuleFailurePrintsItsMessageAndStartsNoOutput)
{
    struct Case {
        std::uint16_t code;
        const char* message;
    };
    const Case cases[] = {
        {1, "Module is corrupt\n"},
        {2, "Could not autodetect module type\n"},
        {3, "Bad format ID\n"},
        {4, "Out of memory\n"},
        {5, "Cannot unpack samples\n"},
        {6, "AdLib samples not supported\n"},
        {7, "Unknown load error: 7\n"},
        {65535, "Unknown load error: 65535\n"},
    };
    write("MSE.CFG", config_bytes(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        start_machine(nullptr);
        calls.clear();
        script.module_code = c.code;
        music_start();
        EXPECT_EQ(pc_test_console(), BANNER + "Loading Module: lumacor.gdm\n" + c.message);
        // load_driver, ems_present and load_module: no start_output after a failed module.
        EXPECT_EQ(calls.size(), 3u);
        EXPECT_TRUE(music_enabled);
    }
}

// --- the two ways start-up ends the program ---

using MusicDeathTest = MusicTest;

// Runs in a child process; with no call made, the stderr dump holds only the console, which must
// be exactly these lines.
TEST_F(MusicDeathTest, MissingConfigurationEndsTheProgramWithTheFiveLines)
{
    EXPECT_EXIT(
        {
            start_machine(&DUMPING_HOST);
            music_start();
        },
        testing::ExitedWithCode(1),
        testing::StrEq(BANNER +
                       "Please run SETUP.EXE to setup the sound\n"
                       "Typical settings:\n"
                       "Sound Blaster 16:    Port 220, Interrupt 5,  DMA 1\n"
                       "Sound Blaster AWE64: Port 220, Interrupt 10, DMA 1\n"
                       "Try both settings and different interrupts if you're not sure\n"));
}

TEST_F(MusicDeathTest, MissingModuleEndsTheProgramWithTheDriverStillLoaded)
{
    write("MSE.CFG", config_bytes(1));
    std::filesystem::remove(folder / "lumacor.gdm");
    EXPECT_EXIT(
        {
            start_machine(&DUMPING_HOST);
            music_start();
        },
        testing::ExitedWithCode(1),
        testing::StrEq(BANNER + "Can't find the file LUMACOR.GDM\n" +
                       "[load_driver GUS.MSE 0 45 4096 port=220 irq=5 dma=1]"));
}

// --- with the real kit ---

TEST_F(MusicTest, OutOfMemoryLeavesOnlyTheDriverForMusicStopToRelease)
{
    pc_test_use_kit(&XMP_SOUND_KIT);
    std::uint8_t driver[DRIVER_HEADER_BYTES];
    // The real kit reads a driver file, so one with a valid encoded header for device 5 is written
    // as SB16.MSE.
    driver_header_encode(5, driver);
    write("SB16.MSE", std::vector<std::uint8_t>(driver, driver + sizeof driver));
    write("MSE.CFG", config_bytes(5));
    write("lumacor.gdm", tiny_gdm("Lumacor", 4));
    // Room for the driver's mixing buffer, not for the module.
    pc_test_set_heap_limit(4096 + 100);

    music_start();
    EXPECT_EQ(pc_test_console(), BANNER + "Loading Module: lumacor.gdm\nOut of memory\n");
    // The failed module leaves the driver's memory in use; music_stop must bring the heap back to
    // 0.
    EXPECT_GT(pc_test_heap_in_use(), 0u);
    music_stop();
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}

TEST_F(MusicTest, RealKitPlaysTheModuleUntilMusicStop)
{
    pc_test_use_kit(&XMP_SOUND_KIT);
    std::uint8_t driver[DRIVER_HEADER_BYTES];
    driver_header_encode(1, driver);
    write("GUS.MSE", std::vector<std::uint8_t>(driver, driver + sizeof driver));
    write("MSE.CFG", config_bytes(1));
    write("lumacor.gdm", tiny_gdm("Lumacor", 2));

    music_start();
    EXPECT_THAT(pc_test_console(), testing::EndsWith("\nLumacor.mod by Quillion\n"
                                                     "Channels: 2  Song: Lumacor\n"
                                                     "Oversampling: 45000 Hz\n"));
    // 4500 stereo frames, 9000 samples, are a tenth of a second at the printed 45000 Hz.
    std::vector<std::int16_t> sound(2 * 4500);
    XMP_SOUND_KIT.mix(sound.data(), 4500);
    EXPECT_THAT(sound, testing::Contains(testing::Ne(0)));

    music_stop();
    // After music_stop the same mix call must give only silence.
    XMP_SOUND_KIT.mix(sound.data(), 4500);
    EXPECT_THAT(sound, testing::Each(0));
    EXPECT_EQ(pc_test_heap_in_use(), 0u);
}
