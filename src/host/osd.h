// osd.h - the on-screen display: the player's state drawn over the picture, the same in every
// host. The window and the page draw it over the PC's picture, never into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the display shows, as the host knows it.
struct OsdState {
    bool paused = false;
    double time_s = 0;       // the shown refresh's time on the machine's clock
    double length_s = 0;     // the whole show; 0 or less while not known
    std::uint64_t refresh = 0;
    int volume_percent = 100;  // 0..100
    bool muted = false;
    bool no_sound = false;   // the host has no sound device playing
    bool help_shown = false;
    std::string look;        // the picture's look, shown beside the volume when not empty
    // Seconds since the last pause, step, seek, restart, pointer movement or volume change;
    // the bar shows for a while after one and fades while the show plays.
    double since_activity_s = 0;
};

// One thing drawn: a filled box, or a line of text in the VGA font blown up `scale` times.
// Colours are red, green, blue, alpha (straight, not premultiplied), 0..255 each.
struct OsdItem {
    enum Kind { BOX, TEXT };
    Kind kind = BOX;
    int x = 0, y = 0;           // top left, in overlay pixels
    int width = 0, height = 0;  // a box's size; a text's is its length x 8 x 16, times scale
    int scale = 1;
    std::uint8_t colour[4] = {0, 0, 0, 0};
    std::string text;  // code page 437
    bool operator==(const OsdItem&) const = default;
};

// The show's length, to its last refresh (the credits, refresh 1546), for hosts that play it
// in real time and cannot know it before the end.
constexpr double SHOW_LENGTH_S = 22.07;

constexpr double OSD_BAR_SHOWN_S = 2.0;  // the bar stays this long after activity...
constexpr double OSD_BAR_FADE_S = 0.5;   // ...then fades out over this long, while playing

// The player's keys as the help shows them, in the order shown.
struct OsdHelpLine {
    const char* keys;
    const char* action;
};
extern const OsdHelpLine OSD_HELP[];
extern const int OSD_HELP_LINES;

// The one line that names the keys that matter, for a terminal or a start notice.
extern const char* const OSD_KEY_HINT;

// "12.34 s / 22.08 s  refresh 864"; without a length, "12.34 s  refresh 864".
std::string osd_position_text(const OsdState& state);
// "volume 80%", "muted"
std::string osd_volume_text(const OsdState& state);

// How much of the bar shows: 1 while paused or shortly after activity, then down to 0.
double osd_bar_opacity(const OsdState& state);
// True while the picture changes with time alone (the bar fading): the host redraws.
bool osd_fading(const OsdState& state);
// False when nothing at all is drawn: the host may skip the overlay.
bool osd_shows_anything(const OsdState& state);

// What is drawn on an overlay of width x height, back to front.
std::vector<OsdItem> osd_describe(const OsdState& state, int width, int height);

// Draws the items into width x height pixels of red, green, blue, alpha bytes, row by row,
// starting from transparent; what falls outside is cut off.
void osd_render(const std::vector<OsdItem>& items, int width, int height, std::uint8_t* rgba);

// The same into ARGB8888 words (a texture's), kept from one picture of the display to the
// next: `drawn` is what the buffer holds (nothing when it is all transparent), and only
// where those items lie is cleared before `items` are drawn.
void osd_render_argb(const std::vector<OsdItem>& drawn, const std::vector<OsdItem>& items,
                     int width, int height, std::uint32_t* argb);
