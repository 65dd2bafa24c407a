// setup_test.cpp - tavrel-setup run as a program, and the sound files the build generates.
#include "common/test_files.h"
#include "common/test_program.h"
#include "kit/kit_driver_file.h"
#include "kit/kit_xmp.h"
#include "pc/pc_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test gets its own scratch folder, so the files a run writes stay apart from other tests and
// from the working folder.
class SetupTest : public testing::Test {
protected:
    // Runs tavrel-setup in the test's folder with `input` on its standard input.
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        // Only the program, its arguments, the folder and standard input are set. run_program
        // hands back the exit status and both output streams, which the tests read as status, out
        // and err.
        ProgramStart start;
        start.program = TAVREL_SETUP_BINARY;
        start.arguments = arguments;
        start.folder = folder;
        start.input = input;
        return run_program(start);
    }

    ScratchFolder scratch;
    // Declared after scratch so that scratch is built first, because members are initialised in
    // declaration order. With the two swapped, this would read the path of a folder not yet
    // constructed.
    const std::filesystem::path folder = scratch.path;
};

// Builds the ten bytes tavrel-setup writes: five 16-bit words, low byte first, in the order
// device, port, IRQ, DMA and a closing zero. For example, record(5, 0x220, 5, 1) is 05 00 20 02 05
// 00 01 00 00 00.
Bytes record(std::uint16_t device, std::uint16_t port, std::uint16_t irq, std::uint16_t dma)
{
    const std::uint16_t words[5] = {device, port, irq, dma, 0};
    Bytes bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Seven bytes that no ten-byte record can equal, used to show that a refused or failed run left
// MSE.CFG untouched.
const Bytes EARLIER_FILE = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

}  // namespace

// Devices are taken by name in any letter case or by number, and ports in hex with or without an h
// suffix. The word auto gives the detect values 0xFFFF and 0xFF. Options not given take the
// device's own defaults: GUS gets port 240h, pas.mse gets IRQ 10, and none writes four zero words.
TEST_F(SetupTest, OptionsWriteTheTenByteRecord)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    struct Case {
        std::vector<std::string> arguments;
        Bytes expected;
    };
    const Case cases[] = {
        {{"--device", "sb16"}, record(5, 0x220, 5, 1)},
        {{"--device", "5"}, record(5, 0x220, 5, 1)},
        {{"--device", "GUS", "--irq", "12"}, record(1, 0x240, 12, 1)},
        {{"--device", "2", "--port", "0x260", "--irq", "2", "--dma", "0"},
         record(2, 0x260, 2, 0)},
        {{"--device", "pas.mse", "--port", "388h", "--dma", "7"}, record(6, 0x388, 10, 7)},
        {{"--device", "sbpro", "--port", "AUTO", "--irq", "auto", "--dma", "auto"},
         record(4, 0xFFFF, 0xFF, 0xFF)},
        {{"--device", "none"}, record(0, 0, 0, 0)},
        {{"--device", "0"}, record(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Removed before each case so that a record left by the previous case cannot satisfy the
        // comparison.
        std::filesystem::remove(folder / "MSE.CFG");
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_bytes(folder / "MSE.CFG"), c.expected);
    }
}

TEST_F(SetupTest, ReplacesAnEarlierFileAndWritesWhereOutputSays)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    // Seven bytes that are not a record, so the check below passes only if the run replaced the
    // file.
    std::ofstream(folder / "MSE.CFG", std::ios::binary) << "earlier";
    EXPECT_EQ(run({"--device", "sb1x"}).status, 0);
    // The default IRQ for sb1x is 7, unlike the 5 of sb2x below, so each file shows which run
    // wrote it.
    EXPECT_EQ(read_bytes(folder / "MSE.CFG"), record(2, 0x220, 7, 1));

    const ProgramRun result = run({"--device", "sb2x", "--output", "other.cfg"});
    EXPECT_EQ(result.status, 0);
    // With --output the program names the file it wrote and describes the record on standard
    // output.
    EXPECT_EQ(result.out, "other.cfg: Sound Blaster 2.x, port 220h, IRQ 5, DMA 1\n");
    EXPECT_EQ(read_bytes(folder / "other.cfg"), record(3, 0x220, 5, 1));
    EXPECT_EQ(read_bytes(folder / "MSE.CFG"), record(2, 0x220, 7, 1));
    // The temporary written beside the output, named after it with .tmp, must be gone once the
    // output is in place.
    EXPECT_FALSE(std::filesystem::exists(folder / "other.cfg.tmp"));
}

TEST_F(SetupTest, BadValuesAreRefusedAndLeaveTheFileAlone)
{
    // Every refusal exits with status 2. MSE.CFG is written once, before the loop, and compared
    // after every case, so any case that writes anything is caught.
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each message is matched as a substring, so only the first of a group spells out the whole
    // rule. In 22O the last character is the letter O, not a zero. The last two cases are an
    // unknown option and a stray argument.
    const Case cases[] = {
        {{"--device", "7"}, "device \"7\" is not one of 0..6, none, gus"},
        {{"--device", "awe32"}, "device \"awe32\" is not one of"},
        {{"--device", "-1"}, "device \"-1\" is not one of"},
        {{"--device", "sb16", "--port", "1FF"}, "port \"1FF\" is not a hexadecimal port"},
        {{"--device", "sb16", "--port", "400"}, "port \"400\" is not"},
        {{"--device", "sb16", "--port", "22O"}, "port \"22O\" is not"},
        {{"--device", "sb16", "--irq", "1"}, "IRQ \"1\" is not a number from 2 to 15"},
        {{"--device", "sb16", "--irq", "16"}, "IRQ \"16\" is not"},
        {{"--device", "sb16", "--dma", "8"}, "DMA channel \"8\" is not a number from 0 to 7"},
        {{"--device", "sb16", "--dma", ""}, "DMA channel \"\" is not"},
        {{"--irq", "5"}, "--port, --irq and --dma need --device"},
        {{"--device", "none", "--port", "220"}, "make no sense with no sound device"},
        {{"--output", ""}, "--output needs a file name"},
        {{"--volume", "3"}, "--volume"},
        {{"extra"}, "extra"},
    };
    std::ofstream(folder / "MSE.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(EARLIER_FILE.data()), EARLIER_FILE.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, testing::HasSubstr(c.message));
        EXPECT_EQ(read_bytes(folder / "MSE.CFG"), EARLIER_FILE);
    }
}

// With no --device the program asks for the device, port, IRQ and DMA in turn, and an empty answer
// takes the suggested value. In the second case, 9 is asked again, gus is taken, 1000 is asked
// again, 2a0 becomes port 2A0h, x is asked again, 3 is the IRQ, and the empty line keeps DMA 1.
TEST_F(SetupTest, AsksWhenNoDeviceOptionIsGiven)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    struct Case {
        const char* name;
        const char* answers;
        Bytes expected;
    };
    const Case cases[] = {
        {"suggestions taken", "\n\n\n\n", record(5, 0x220, 5, 1)},
        {"wrong answers asked again", "9\ngus\n1000\n2a0\nx\n3\n\n", record(1, 0x2A0, 3, 1)},
        {"no sound asks nothing more", "none\n", record(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers go in on standard input, and --output keeps the result apart from MSE.CFG.
        const ProgramRun result = run({"--output", "asked.cfg"}, c.answers);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_bytes(folder / "asked.cfg"), c.expected);
    }
    // The device menu on standard output lists each entry's number, name and driver file.
    const ProgramRun listing = run({"--output", "asked.cfg"}, "\n\n\n\n");
    EXPECT_THAT(listing.out, testing::HasSubstr("5  Sound Blaster 16     (SB16.MSE)"));
}

TEST_F(SetupTest, InputEndingBeforeAnAnswerWritesNothing)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    std::ofstream(folder / "MSE.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(EARLIER_FILE.data()), EARLIER_FILE.size());
    // Only the device and port are answered, so input ends while the IRQ is being asked. The exit
    // status is 1, not the 2 of a refused option.
    const ProgramRun result = run({}, "sb16\n220\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("no answer; MSE.CFG left as it was"));
    EXPECT_EQ(read_bytes(folder / "MSE.CFG"), EARLIER_FILE);
}

TEST_F(SetupTest, FileThatCannotBeWrittenIsReported)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    // Failures to write exit with status 1 and quote the system's error text for the path as
    // given.
    const ProgramRun missing_folder = run({"--device", "5", "--output", "no/such/folder/MSE.CFG"});
    EXPECT_EQ(missing_folder.status, 1);
    EXPECT_THAT(missing_folder.err,
                testing::HasSubstr("cannot write no/such/folder/MSE.CFG: No such file"));

    // A folder with something inside stands where the output should go. The test checks that it
    // survives and that no temporary is left beside it.
    std::filesystem::create_directory(folder / "taken");
    std::filesystem::create_directory(folder / "taken" / "inside");
    const ProgramRun folder_in_the_way = run({"--device", "5", "--output", "taken"});
    EXPECT_EQ(folder_in_the_way.status, 1);
    EXPECT_THAT(folder_in_the_way.err, testing::HasSubstr("cannot replace taken"));
    EXPECT_TRUE(std::filesystem::exists(folder / "taken" / "inside"));
    EXPECT_FALSE(std::filesystem::exists(folder / "taken.tmp"));
}

TEST_F(SetupTest, OnlyTheOutputFileIsEverReplaced)
{
    if (!std::filesystem::exists(TAVREL_SETUP_BINARY)) GTEST_SKIP() << "tavrel-setup not built";
    // A file that happens to have the name of the temporary is someone's, and stays.
    std::ofstream(folder / "MSE.CFG.tmp", std::ios::binary) << "mine";
    // That the temporary-named file keeps its contents shows the program wrote its own temporary
    // under some other name.
    EXPECT_EQ(run({"--device", "sb16"}).status, 0);
    EXPECT_EQ(read_bytes(folder / "MSE.CFG"), record(5, 0x220, 5, 1));
    EXPECT_EQ(read_text(folder / "MSE.CFG.tmp"), "mine");

    // A pipe (or a device) named as the output is not swapped for a plain file.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
    // The fifo is refused before anything is written, and is_fifo afterwards shows it was neither
    // removed nor swapped for a plain file.
    const ProgramRun pipe = run({"--device", "5", "--output", "pipe"});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_THAT(pipe.err, testing::HasSubstr("cannot replace pipe: it is not a regular file"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe"));
}

// --- the files the build generates into the data folder ---

TEST(GeneratedSoundFiles, ConfigurationNamesTheDefaultCardAndEveryDriverLoads)
{
    // The data folder holds what the build generated; without MSE.CFG there, the whole test is
    // skipped.
    const std::filesystem::path data = data_folder();
    if (!std::filesystem::exists(data / "MSE.CFG")) GTEST_SKIP() << "no generated data";
    // The generated configuration is the SB16 record, the same one tavrel-setup --device sb16
    // writes.
    EXPECT_EQ(read_bytes(data / "MSE.CFG"), record(5, 0x220, 5, 1));

    const std::filesystem::path original = std::filesystem::current_path();
    // Drivers are opened by file name alone, so the data folder is made current. The loop uses
    // only EXPECT, so a failing check does not return before the restore at the end.
    std::filesystem::current_path(data);
    // Resets the emulated PC with the XMP sound kit before any driver is loaded.
    pc_test_reset(nullptr, &XMP_SOUND_KIT);
    // Devices are numbered from 1 here, while KIT_DEVICES holds them from index 0, so device 1 is
    // entry 0.
    for (int device = 1; device <= KIT_DEVICE_COUNT; ++device) {
        const KitDevice& expected = KIT_DEVICES[device - 1];
        SCOPED_TRACE(expected.driver_file);
        // Port, IRQ and DMA start at the detect values, and loading must replace them with the
        // defaults KIT_DEVICES lists for that device.
        std::uint16_t port = KIT_DETECT_PORT;
        std::uint8_t irq = KIT_DETECT_LINE;
        std::uint8_t dma = KIT_DETECT_LINE;
        EXPECT_EQ(kit_load_driver(expected.driver_file, 0, 45, 4096, &port, &irq, &dma), 0);
        EXPECT_EQ(port, expected.port);
        EXPECT_EQ(irq, expected.irq_level);
        EXPECT_EQ(dma, expected.dma_channel);
        // Each driver is freed before the next one is loaded.
        kit_free_driver();
    }
    std::filesystem::current_path(original);
}
