// screenshot.cpp - screenshots: scaled, encoded, then given a name no one else holds.
#include "host/window/screenshot.h"

#include "file/output_file.h"
#include "host/captures/png_file.h"
#include "host/scale.h"

#include <cstdio>
#include <vector>

#include <sys/stat.h>

// Room for "tavrel-", four digits from %04d (n never passes SCREENSHOT_MAX_NUMBER, 9999), ".png"
// and the terminating NUL, which is 16 bytes.
constexpr int SCREENSHOT_NAME_BYTES = 32;

bool host_save_screenshot(const std::uint32_t* argb, int width, int height,
                          const std::string& folder, int first_number, std::string* saved_path,
                          int* number, std::string* error)
{
    return host_save_screenshot_at(argb, width, height, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT,
                                   folder, first_number, saved_path, number, error);
}

bool host_save_screenshot_at(const std::uint32_t* argb, int width, int height, int saved_width,
                             int saved_height, const std::string& folder, int first_number,
                             std::string* saved_path, int* number, std::string* error)
{
    if (argb == nullptr || width < 1 || height < 1 || saved_width < 1 || saved_height < 1) {
        *error = "there is no picture yet";
        return false;
    }
    // Rows are packed with no padding, so the stride passed below is saved_width * 3; at 1600 wide
    // that is 4800 bytes.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(saved_width) * saved_height * 3);
    host_scale_argb_to_rgb(argb, width, height, rgb.data(), saved_width, saved_height,
                           static_cast<std::size_t>(saved_width) * 3);
    std::vector<std::uint8_t> png;
    std::string reason;
    // The PNG is encoded before any name is tried, so a failed encode never tries a name and
    // writes no file.
    if (!host_encode_rgb_png(saved_width, saved_height, rgb.data(), &png, &reason)) {
        *error = "cannot encode the screenshot: " + reason;
        return false;
    }
    // An empty folder gives bare names (the current folder), and "shots" becomes "shots/".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // A first_number below 1 starts at 1, and the search ends at SCREENSHOT_MAX_NUMBER.
    for (int n = first_number < 1 ? 1 : first_number; n <= SCREENSHOT_MAX_NUMBER; ++n) {
        char name[SCREENSHOT_NAME_BYTES];
        std::snprintf(name, sizeof name, "tavrel-%04d.png", n);
        const std::string path = prefix + name;
        // A name taken, before or while this one is written, is left alone and skipped.
        struct stat info;
        // lstat also counts a dangling symbolic link as taken, so no link is followed or replaced.
        if (lstat(path.c_str(), &info) == 0) continue;
        if (!output_file_write(path, png.data(), png.size(), false, error)) {
            // If the write failed but the path now exists, that name is skipped; otherwise the
            // error from output_file_write is returned.
            if (lstat(path.c_str(), &info) == 0) continue;
            return false;
        }
        *saved_path = path;
        *number = n;
        return true;
    }
    *error = "no free name for a screenshot: tavrel-0001.png to tavrel-" +
             std::to_string(SCREENSHOT_MAX_NUMBER) + ".png are all taken in " +
             (folder.empty() ? std::string(".") : folder);
    return false;
}
