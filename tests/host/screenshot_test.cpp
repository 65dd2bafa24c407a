// screenshot_test.cpp - screenshots: their size and pixels, their names, and never a file lost.
#include "host/window/screenshot.h"

#include "common/test_pictures.h"
#include "common/test_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Every pixel different, so that a block landing in the wrong place shows.
std::vector<std::uint32_t> graphics_picture()
{
    std::vector<std::uint32_t> argb(320 * 200);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        argb[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u) >> 8;
    }
    return argb;
}

}  // namespace

TEST(Screenshot, IsThePictureAt1600By1200WithEveryPixelFiveBySix)
{
    ScratchFolder folder;
    const std::vector<std::uint32_t> argb = graphics_picture();
    std::string path, error;
    int number = 0;
    ASSERT_TRUE(host_save_screenshot(argb.data(), 320, 200, folder.path.string(), 1, &path,
                                     &number, &error))
        << error;
    EXPECT_EQ(path, folder / "tavrel-0001.png");
    EXPECT_EQ(number, 1);
    const ReadPng png = read_png(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 1600u);
    ASSERT_EQ(png.height, 1200u);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            const std::uint32_t pixel = argb[(y / 6) * 320 + x / 5];
            const std::uint8_t* rgb = &png.pixels[(static_cast<std::size_t>(y) * 1600 + x) * 3];
            ASSERT_TRUE(rgb[0] == ((pixel >> 16) & 0xFF) && rgb[1] == ((pixel >> 8) & 0xFF) &&
                        rgb[2] == (pixel & 0xFF))
                << "pixel " << x << "," << y;
        }
    }
}

TEST(Screenshot, TakesTheNextFreeNumberAndNeverReplacesAFile)
{
    ScratchFolder folder;
    write_text(folder / "tavrel-0002.png", "someone else's");
    write_text(folder / "tavrel-0003.png", "someone else's");
    const std::vector<std::uint32_t> argb(720 * 400, 0xFFAAAAAAu);
    const struct {
        int first_number;
        const char* expected;
    } cases[] = {
        {1, "tavrel-0001.png"},
        {1, "tavrel-0004.png"},  // 0001 is ours now, 0002 and 0003 are not ours at all
        {2, "tavrel-0005.png"},
        {0, "tavrel-0006.png"},  // numbers start at 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string path, error;
        int number = 0;
        ASSERT_TRUE(host_save_screenshot(argb.data(), 720, 400, folder.path.string(),
                                         c.first_number, &path, &number, &error))
            << error;
        EXPECT_EQ(path, folder / c.expected);
        EXPECT_EQ(number, std::stoi(std::string(c.expected).substr(7, 4)));
        EXPECT_TRUE(read_png(path).ok);
    }
    const std::vector<unsigned char> kept = read_bytes(folder / "tavrel-0002.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "someone else's");
}

TEST(Screenshot, FailuresAreNamedAndLeaveNothing)
{
    ScratchFolder folder;
    const std::vector<std::uint32_t> argb = graphics_picture();
    write_text(folder / "plain", "");
    write_text(folder / "tavrel-9999.png", "taken");
    const struct {
        const char* name;
        std::string folder;
        int first_number;
        const char* reason;
    } cases[] = {
        {"a missing folder", folder / "missing", 1, "No such file or directory"},
        {"a file, not a folder", folder / "plain", 1, "Not a directory"},
        {"every number taken", folder.path.string(), SCREENSHOT_MAX_NUMBER, "no free name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path, error;
        int number = 0;
        EXPECT_FALSE(host_save_screenshot(argb.data(), 320, 200, c.folder, c.first_number, &path,
                                          &number, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"plain", "tavrel-9999.png"}));

    std::string path, error;
    int number = 0;
    EXPECT_FALSE(host_save_screenshot(nullptr, 0, 0, folder.path.string(), 1, &path, &number,
                                      &error));
    EXPECT_NE(error.find("no picture"), std::string::npos) << error;
}
