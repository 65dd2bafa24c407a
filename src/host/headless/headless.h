// headless.h - the host without a screen: virtual time, frames as PNG, sound as WAV, video
// through ffmpeg.
#pragma once

#include "host/key_script.h"
#include "host/look.h"
#include "pc/host.h"

#include <string>

struct HeadlessSettings {
    std::string frames_folder;  // frame-000000.png upward, one a refresh from t = 0; "" for none
    std::string wav_path;       // the sound from t = 0 to the end; "" for none
    std::string video_path;     // .mkv, .mp4 or .webm: every refresh and the sound; "" for none
    int video_width = 1600, video_height = 1200;
    bool video_every_refresh = false;  // a frame for each refresh, repeats too (constant rate)
    // sharp: the refresh scaled on the processor, as always; another look is drawn by OpenGL
    // ES off screen (EGL) at the video's size.
    Look video_look = Look::sharp;
    bool force = false;         // outputs of an earlier run may be replaced
    KeyScript keys;
    // A clip: only refreshes and sound from from_ns on, and the run ends at to_ns (-1: the
    // show's end). Frames keep their refresh numbers from power-on.
    std::int64_t from_ns = 0;
    std::int64_t to_ns = -1;
};

// Checks and opens the outputs before the show starts. False with one line naming the
// file or folder and the reason in *error; nothing is left behind then.
bool host_headless_start(const HeadlessSettings& settings, std::string* error);

// host_headless_start's checks alone: false with its message where the start would be refused,
// and nothing made, opened or removed either way.
bool host_headless_check(const HeadlessSettings& settings, std::string* error);

// The host record to power the machine on with, after host_headless_start.
Host host_headless();
