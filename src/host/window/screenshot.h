// screenshot.h - the window's picture saved as tavrel-0001.png upward, never over a file.
#pragma once

#include <cstdint>
#include <string>

// Screenshots are the size of a default recording: a 320 x 200 picture's pixels become
// exactly 5 x 6.
constexpr int SCREENSHOT_WIDTH = 1600;
constexpr int SCREENSHOT_HEIGHT = 1200;
constexpr int SCREENSHOT_MAX_NUMBER = 9999;

// Scales width x height ARGB8888 pixels (nearest, as recordings are) to SCREENSHOT_WIDTH x
// SCREENSHOT_HEIGHT and writes them as an RGB PNG into folder, under the first name
// tavrel-NNNN.png from first_number up that is free; a name taken meanwhile is skipped, never
// replaced. On success the name (folder/tavrel-NNNN.png) is in *saved_path and its number in
// *number; otherwise false and one line with the reason in *error, and nothing is left.
bool host_save_screenshot(const std::uint32_t* argb, int width, int height,
                          const std::string& folder, int first_number, std::string* saved_path,
                          int* number, std::string* error);

// The same at saved_width x saved_height: a picture the window drew with its look is saved
// at its own size.
bool host_save_screenshot_at(const std::uint32_t* argb, int width, int height, int saved_width,
                             int saved_height, const std::string& folder, int first_number,
                             std::string* saved_path, int* number, std::string* error);

// Where F12's screenshots go from now on: "" (the default) is the current folder.
void host_set_screenshot_folder(const std::string& folder);
