// pcx_test.cpp - the PCX decoder on hand-made files and on files ImageMagick wrote.
#include "video/pcx.h"

#include "common/test_files.h"
#include "common/test_program.h"
#include "pc/pc_test.h"
#include "video/offscreen.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

constexpr std::uint32_t PICTURE_BYTES = 64000;
constexpr std::uint8_t UNTOUCHED = 0x5A;

static Bytes standard_header()
{
    Bytes header(128, 0);
    header[0] = 0x0A;  // maker
    header[1] = 5;     // version
    header[2] = 1;     // run-length encoded
    header[3] = 8;     // bits a pixel
    header[8] = 319 & 0xFF, header[9] = 319 >> 8;
    header[10] = 199;
    header[65] = 1;    // planes
    header[66] = 320 & 0xFF, header[67] = 320 >> 8;
    return header;
}

// A standard 320 x 200 file, runs within rows, 0Ch marker and palette at the end.
static Bytes encode_pcx(const Bytes& pixels, const Bytes& palette)
{
    Bytes file = standard_header();
    for (int row = 0; row < 200; ++row) {
        int x = 0;
        while (x < 320) {
            const std::uint8_t value = pixels[row * 320 + x];
            int length = 1;
            while (x + length < 320 && length < 63 && pixels[row * 320 + x + length] == value) {
                ++length;
            }
            if (length > 1 || value >= 0xC0) file.push_back(static_cast<std::uint8_t>(0xC0 + length));
            file.push_back(value);
            x += length;
        }
    }
    file.push_back(0x0C);
    file.insert(file.end(), palette.begin(), palette.end());
    return file;
}

static Bytes test_pixels()
{
    Bytes pixels(PICTURE_BYTES);
    for (std::uint32_t i = 0; i < PICTURE_BYTES; ++i) {
        const std::uint32_t x = i % 320, y = i / 320;
        // Long flat stretches, every value including those that need a run of one.
        pixels[i] = static_cast<std::uint8_t>(x < 100 ? y : (x * 3 + y) ^ (x / 7));
    }
    return pixels;
}

static Bytes test_palette()
{
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::uint8_t edges[] = {0, 3, 4, 252, 255};
    std::copy(std::begin(edges), std::end(edges), palette.begin());
    return palette;
}

static long first_difference(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

static Bytes noise(std::mt19937& random, std::size_t count)
{
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

static Bytes dac_copy()
{
    return Bytes(pc_test_dac(), pc_test_dac() + 768);
}

// Each test runs in a folder of its own, which the machine takes as the current directory.
class PcxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.enter();
        pc_test_reset();
        ASSERT_EQ(offscreen_create(double_buffer, 200), 1);
        ASSERT_EQ(offscreen_create(scratch_buffer, 200), 1);
        picture.pixels = nullptr;
    }
    void TearDown() override
    {
        pcx_free(picture);
        offscreen_free(scratch_buffer);
        offscreen_free(double_buffer);
    }
    void write(const char* name, const Bytes& bytes)
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASSERT_TRUE(out.good()) << name;
    }
    // Loads a file into a fresh block prefilled with a mark, so untouched bytes show.
    void load(const char* name, std::uint16_t apply_palette)
    {
        pcx_free(picture);
        pcx_init(picture);
        ASSERT_NE(picture.pixels, nullptr);
        std::memset(picture.pixels, UNTOUCHED, PICTURE_BYTES + 1);
        pcx_load(name, picture, apply_palette);
    }

    ScratchFolder folder;
    PcxPicture picture;
};

TEST_F(PcxTest, AStandardFileGivesItsPixelsTheMarkerAndTheShiftedPalette)
{
    const Bytes pixels = test_pixels();
    const Bytes palette = test_palette();
    const Bytes file = encode_pcx(pixels, palette);
    write("standard.pcx", file);
    load("standard.pcx", 1);

    EXPECT_EQ(first_difference(picture.header, file.data(), 128), -1);
    EXPECT_EQ(first_difference(picture.pixels, pixels.data(), PICTURE_BYTES), -1);
    EXPECT_EQ(picture.pixels[64000], 0x0C) << "the item after the last pixel is the marker";
    const std::uint8_t* loaded = &picture.palette[0].red;
    const std::uint8_t shifted_edges[] = {0, 0, 1, 63, 63};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(loaded[i], shifted_edges[i]) << "palette byte " << i;
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(loaded[i], palette[i] >> 2) << "palette byte " << i;
        ASSERT_EQ(pc_test_dac()[i], palette[i] >> 2) << "DAC byte " << i;
    }
}

struct StreamCase {
    const char* name;
    Bytes encoded;   // what follows the header; the file ends there
    Bytes expected;  // the first pixels
};

static Bytes repeat(std::uint8_t value, int count, Bytes tail = {})
{
    Bytes bytes(count, value);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The files end after the bytes given; every read past the end gives FFh, which heads runs
// of 63 copies of FFh until the picture is full.
static const StreamCase STREAM_CASES[] = {
    {"a run of length 0 stores nothing but eats its value", {0xC0, 0x55, 0x07}, {0x07, 0xFF}},
    {"FFh heads a run of 63", {0xFF, 0x09, 0x01}, repeat(0x09, 63, {0x01, 0xFF})},
    {"a run of one carries a value of 192 or more", {0xC1, 0xC8, 0xBF}, {0xC8, 0xBF, 0xFF}},
    {"a run may cross into the next row",
     {0xFF, 0x02, 0xFF, 0x02, 0xFF, 0x02, 0xFF, 0x02, 0xFF, 0x02, 0xC9, 0x03, 0x04},
     repeat(0x02, 315, repeat(0x03, 9, {0x04, 0xFF}))},
    {"an empty stream is all FFh", {}, {0xFF, 0xFF}},
};

TEST_F(PcxTest, RunsAreDecodedAcrossTheWholePicture)
{
    for (const StreamCase& c : STREAM_CASES) {
        SCOPED_TRACE(c.name);
        Bytes file = standard_header();
        file.insert(file.end(), c.encoded.begin(), c.encoded.end());
        write("stream.pcx", file);
        load("stream.pcx", 0);
        EXPECT_EQ(first_difference(picture.pixels, c.expected.data(), c.expected.size()), -1);
        // Past the file's end all is FFh, up to and including the spare byte.
        EXPECT_EQ(picture.pixels[63999], 0xFF);
        EXPECT_EQ(picture.pixels[64000], 0xFF);
        // Shorter than a palette: the seek fails and the palette is read past the end.
        EXPECT_EQ(picture.palette[0].red, 63);
        EXPECT_EQ(picture.palette[255].blue, 63);
    }
}

TEST_F(PcxTest, ARunPastTheBlockIsCutAtItsEnd)
{
    // 63990 single pixels, then a run of 63: 11 bytes fit (the last in the spare byte), the
    // rest is dropped and the decoder stops there.
    Bytes file = standard_header();
    for (int i = 0; i < 63990; ++i) file.push_back(static_cast<std::uint8_t>(i % 0xC0));
    file.push_back(0xFF);
    file.push_back(0x07);
    file.push_back(0x0C);
    const Bytes palette = test_palette();
    file.insert(file.end(), palette.begin(), palette.end());
    write("overlong.pcx", file);
    load("overlong.pcx", 0);
    EXPECT_EQ(picture.pixels[63989], 63989 % 0xC0);
    for (int i = 63990; i <= 64000; ++i) EXPECT_EQ(picture.pixels[i], 0x07) << "pixel " << i;
    EXPECT_EQ(picture.palette[1].red, palette[3] >> 2);
}

TEST_F(PcxTest, WithoutTheFlagTheDacIsLeftAlone)
{
    write("standard.pcx", encode_pcx(test_pixels(), test_palette()));
    const Bytes dac_before = dac_copy();
    show_picture("standard.pcx", 0, PICTURE_TO_SCREEN);
    EXPECT_EQ(dac_copy(), dac_before);
    EXPECT_EQ(first_difference(video_memory, test_pixels().data(), PICTURE_BYTES), -1);
}

TEST_F(PcxTest, ShowPictureHandsThePixelsToItsTargetOnly)
{
    struct TargetCase { const char* name; std::uint16_t target; bool screen, scratch; };
    const TargetCase cases[] = {
        {"to the screen through the double buffer", PICTURE_TO_SCREEN, true, false},
        {"to the scratch buffer only", PICTURE_TO_SCRATCH, false, true},
        {"any other target: nowhere", 2, false, false},
    };
    const Bytes pixels = test_pixels();
    const Bytes palette = test_palette();
    write("standard.pcx", encode_pcx(pixels, palette));
    const Bytes blank(PICTURE_BYTES + 320, 0);
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(video_memory, 0, PICTURE_BYTES);
        std::memset(double_buffer.pixels, 0, PICTURE_BYTES + 320);
        std::memset(scratch_buffer.pixels, 0, PICTURE_BYTES + 320);
        const std::uint32_t heap_before = pc_test_heap_in_use();
        show_picture("standard.pcx", 1, c.target);

        const Bytes& on_screen = c.screen ? pixels : blank;
        const Bytes& in_scratch = c.scratch ? pixels : blank;
        EXPECT_EQ(first_difference(video_memory, on_screen.data(), PICTURE_BYTES), -1);
        EXPECT_EQ(first_difference(double_buffer.pixels, on_screen.data(), PICTURE_BYTES), -1);
        EXPECT_EQ(first_difference(scratch_buffer.pixels, in_scratch.data(), PICTURE_BYTES), -1);
        EXPECT_EQ(double_buffer.pixels[64000], 0) << "the marker stays out of the buffers";
        EXPECT_EQ(scratch_buffer.pixels[64000], 0);
        EXPECT_EQ(pc_test_dac()[767], palette[767] >> 2);
        EXPECT_EQ(pc_test_heap_in_use(), heap_before) << "the picture's block is given back";
    }
}

TEST_F(PcxTest, ARefusedPictureBlockIsReportedAndThePictureSkipped)
{
    write("standard.pcx", encode_pcx(test_pixels(), test_palette()));
    pc_test_set_heap_limit(pc_test_heap_in_use() + 64000);
    const Bytes dac_before = dac_copy();
    std::memset(video_memory, 0x11, PICTURE_BYTES);
    show_picture("standard.pcx", 1, PICTURE_TO_SCREEN);
    EXPECT_EQ(pc_test_console(), "\ncouldn't allocate screen buffer");
    EXPECT_EQ(dac_copy(), dac_before);
    EXPECT_EQ(video_memory[0], 0x11);
    EXPECT_EQ(double_buffer.pixels[0], 0);

    PcxPicture refused;
    pcx_init(refused);
    EXPECT_EQ(refused.pixels, nullptr);
    pcx_load("standard.pcx", refused, 1);  // nothing to decode into
    EXPECT_EQ(dac_copy(), dac_before);
    pcx_free(refused);
}

TEST_F(PcxTest, AFileThatCannotBeOpenedIsNotRead)
{
    const Bytes dac_before = dac_copy();
    pcx_init(picture);
    ASSERT_NE(picture.pixels, nullptr);
    std::memset(picture.header, UNTOUCHED, sizeof picture.header);
    std::memset(picture.pixels, UNTOUCHED, PICTURE_BYTES + 1);
    pcx_load("absent.pcx", picture, 1);
    EXPECT_EQ(picture.header[0], UNTOUCHED);
    EXPECT_EQ(picture.pixels[0], UNTOUCHED);
    EXPECT_EQ(picture.pixels[64000], UNTOUCHED);
    EXPECT_EQ(dac_copy(), dac_before);
}

// A picture checked at start-up may be gone when it is shown: the screen gets colour 0, not
// whatever the heap held (here most likely the previous picture's block).
TEST_F(PcxTest, APictureGoneSinceStartUpShowsAsColourZero)
{
    write("standard.pcx", encode_pcx(test_pixels(), test_palette()));
    const Bytes blank(PICTURE_BYTES, 0);
    for (const std::uint16_t target : {PICTURE_TO_SCREEN, PICTURE_TO_SCRATCH}) {
        SCOPED_TRACE(target);
        show_picture("standard.pcx", 1, target);
        std::memset(video_memory, 0x11, PICTURE_BYTES);
        show_picture("gone.pcx", 1, target);
        const std::uint8_t* shown =
            target == PICTURE_TO_SCREEN ? video_memory : scratch_buffer.pixels;
        EXPECT_EQ(first_difference(shown, blank.data(), PICTURE_BYTES), -1);
    }
}

TEST_F(PcxTest, FilesOfAnyShapeGiveAPictureAndNeverAFault)
{
    std::mt19937 random(1998);
    struct ShapeCase { const char* name; Bytes file; };
    const ShapeCase cases[] = {
        {"empty", {}},
        {"one byte", {0xC5}},
        {"header only", standard_header()},
        {"shorter than a palette", noise(random, 700)},
        {"random, a little over a picture", noise(random, 70000)},
        {"all run heads", Bytes(100000, 0xFF)},
        {"huge", noise(random, 3 << 20)},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("odd.pcx", c.file);
        show_picture("odd.pcx", 1, PICTURE_TO_SCREEN);
        show_picture("odd.pcx", 1, PICTURE_TO_SCRATCH);
    }
    // The empty file is all FFh, pixels and palette.
    write("empty.pcx", {});
    show_picture("empty.pcx", 1, PICTURE_TO_SCREEN);
    const Bytes white(PICTURE_BYTES, 0xFF);
    EXPECT_EQ(first_difference(video_memory, white.data(), PICTURE_BYTES), -1);
    const Bytes brightest(768, 63);
    EXPECT_EQ(dac_copy(), brightest);

    ASSERT_EQ(mkdir("folder.pcx", 0700), 0);
    show_picture("folder.pcx", 1, PICTURE_TO_SCREEN);
}

// --- files from a real encoder ---

TEST_F(PcxTest, MatchesWhatImageMagickReadsBackFromItsOwnFile)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    // Noise for short runs, a flat band for runs longer than 63, both in 256 colours.
    ASSERT_EQ(program_output("convert", {"-size", "320x200", "-seed", "7", "plasma:fractal",
                                         "-fill", "#C83010", "-draw", "rectangle 0,150 319,199",
                                         "-colors", "256", "-type", "Palette", "-compress", "RLE",
                                         "pcx:" + folder / "magick.pcx"}),
              "");
    const std::string rgb_text =
        program_output("convert", {folder / "magick.pcx", "-depth", "8", "rgb:-"});
    const Bytes rgb(rgb_text.begin(), rgb_text.end());
    const Bytes file = read_bytes("magick.pcx");
    ASSERT_EQ(rgb.size(), PICTURE_BYTES * 3);
    ASSERT_GT(file.size(), 769u);
    ASSERT_EQ(file[3], 8) << "8 bits a pixel";
    ASSERT_EQ(file[65], 1) << "one plane";

    load("magick.pcx", 1);
    EXPECT_EQ(picture.pixels[64000], 0x0C);
    const std::uint8_t* palette = file.data() + file.size() - 768;
    long wrong = -1;
    for (std::uint32_t i = 0; i < PICTURE_BYTES && wrong < 0; ++i) {
        const std::uint8_t* entry = palette + picture.pixels[i] * 3;
        if (entry[0] != rgb[i * 3] || entry[1] != rgb[i * 3 + 1] || entry[2] != rgb[i * 3 + 2]) {
            wrong = static_cast<long>(i);
        }
    }
    EXPECT_EQ(wrong, -1) << "first pixel whose colour differs from ImageMagick's";
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ((&picture.palette[0].red)[i], palette[i] >> 2) << "palette byte " << i;
        ASSERT_EQ(pc_test_dac()[i], palette[i] >> 2) << "DAC byte " << i;
    }
}
