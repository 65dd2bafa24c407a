// window_parts.h - how the window's parts meet: what the first thread (SDL, the display, the
// sound device) and the machine's thread share, and each part's calls.
//
// Two threads: the program's first thread owns SDL (events, drawing, presenting, the sound
// device); the machine runs on a thread of its own, so that a slow present drops pictures and
// never slows the machine's clock. They meet in the presenter's picture slots and in the
// record below, each under its own lock.
#pragma once

#include "host/key_codes.h"
#include "host/window/window.h"
#include "pc/host.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

constexpr const char* WINDOW_TITLE = "tavrel";

// --- what the two threads share, under shared.lock ---

// The player as both threads see it. The machine's thread moves it between playing, paused,
// seeking and ended; the first thread sets closing, from which nothing moves on.
enum class PlayerMode { PLAYING, PAUSED, SEEKING, ENDED };

// A key as it came, its scan code bytes in order.
struct TypedKey {
    std::uint8_t codes[MAX_SCAN_CODE_BYTES];
    int count;
};

struct WindowShared {
    std::mutex lock;
    std::condition_variable changed;  // notified on every change below, under the lock
    PlayerMode mode = PlayerMode::PLAYING;
    bool closing = false;             // the show is ending for good: Esc is held, nothing shown
    std::deque<TypedKey> typed_keys;  // oldest first
    std::string player_title = WINDOW_TITLE;  // the title the player wants shown
    // A pause key went to the machine's thread while playing: the first thread shows nothing
    // newer until that thread has taken it, and offers it the refresh on the screen.
    bool freeze = false;
    std::uint64_t frozen_number = 0, frozen_power_on = 0;
    std::uint32_t audio_rate_asked = 0;  // the machine's thread asks for the sound device
    bool audio_answered = false;         // and the first thread answers, audio_opened
    bool audio_opened = false;
    bool player_paused = false;          // the on-screen display's pause sign
    std::uint64_t player_activity = 0;   // counts pauses, resumes, steps and seeks
    // Where the player stands (a picture that repeats the one before is not presented anew).
    std::uint64_t shown_refresh = 0;
    std::int64_t shown_time_ns = 0;
    bool powering_off = false;  // the machine's thread asks the first thread to close
    bool closed = false;        // and the first thread answers that it did
};

extern WindowShared shared;
extern WindowSettings window_settings;
extern std::atomic<bool> ending;        // shared.closing, for a look without the lock
extern std::atomic<int> keys_waiting;   // typed_keys holds some: a cheap look per poll
extern Uint32 wake_event;               // pushed by the machine's thread when it has news

// The machine's thread has news for the first thread (a picture, a title, a request).
void window_wake_first_thread();

// --- presenting (present.cpp): picture slots, textures, scaling, drawing ---

// Machine's thread: a refresh to show, kept in the slot the display is not showing.
void present_offer_refresh(const RefreshPicture& picture);
// Machine's thread: a refresh not to be shown now (a seek runs past it), kept until the next
// in the slot, and offered after all when the run ends there.
void present_keep_refresh(const RefreshPicture& picture);
void present_offer_kept();
// Machine's thread, at each power-on: pictures are numbered from 0 again.
void present_restart_pictures();
// Machine's thread, pausing: true when the refresh the display froze on (its number, and the
// power-on that made it, from present_shown) is one of this power-on's already offered; then
// nothing newer is shown and the player stays on it.
bool present_adopt_shown(std::uint64_t number, std::uint64_t made_by);

// First thread.
bool present_open(SDL_Window* window, bool vsync, std::string* error);
void present_close();
// Takes the newest complete refresh for the screen: true when there was one.
bool present_take_newest();
// The refresh on the screen: its number and the power-on that made it; false before any.
bool present_shown(std::uint64_t* number, std::uint64_t* made_by);
// The refresh on the screen as ARGB8888 pixels; false while none has been shown.
bool present_shown_argb(std::vector<std::uint32_t>* argb, int* width, int* height);
// The refresh as the window draws it (its look, the frame's size, no overlay); false while
// none has been shown or where the presenter cannot read back.
bool present_drawn_argb(std::vector<std::uint32_t>* argb, int* width, int* height);
// The next look (sharp, vga, round again); false, and the look unchanged, where the
// presenter cannot draw it.
bool present_cycle_look();
// The look the picture is drawn with: "sharp" or "vga".
const char* present_look_name();
void present_request_redraw();
bool present_redraw_needed();
void present_draw();  // with vsync, waits for the display's next refresh
// The on-screen display over the picture (never in it): the bar shows again after activity
// (a key of the player's, the mouse moving); updated from the player's state once a look.
void present_osd_activity();
void present_toggle_help();
void present_update_osd(bool paused, std::uint64_t refresh, std::int64_t time_ns);

// --- sound (sound.cpp): the device pulling from the kit ---

void sound_update_live();  // machine's thread, after the player's state changed
void sound_silence();      // any thread: from now on the device plays silence
// The host record's calls, on the machine's thread: the device itself is the first thread's.
bool window_open_audio(std::uint32_t rate_hz);
void window_close_audio();
void window_write_audio(const std::int16_t* stereo, std::uint32_t frames);
// First thread: opens the device when the machine's thread asks (under shared.lock held by
// `lock`), and closes it as the window closes.
void sound_answer_request(std::unique_lock<std::mutex>& lock);
void sound_close_device();
// The user's volume, of the window's sound only (captures never pass here): 0..100 percent
// in steps, and a mute that keeps the volume for unmuting. Any thread.
constexpr int SOUND_FULL_VOLUME = 100;
constexpr int SOUND_VOLUME_STEP = 10;
int sound_volume_percent();
bool sound_muted();
void sound_change_volume(int steps);  // up for steps > 0; unmutes
void sound_toggle_mute();

// --- events (events.cpp): SDL's events, the window's keys, keys for the machine ---

void events_handle(SDL_Window* window, const SDL_Event& event);
// Closing (the window closed, Q, Esc at the end, a signal): the show ends at the intro's next
// checkpoint with Esc held for the machine, and nothing more is shown.
void events_begin_ending(SDL_Window* window);

// --- the player on the machine's thread (machine_thread.cpp): pause, step, seek ---

void machine_thread_open_player(const WindowSettings& settings);
bool machine_thread_paused_or_seeking();  // sound is silent then

// --- screenshots (screenshot.cpp) ---

// F12: the picture on the screen is saved on a thread of its own.
void screenshot_start(SDL_Window* window);
// Says in the title where each finished screenshot went, or why it did not; with wait, the
// ones under way are finished first.
void screenshot_collect(SDL_Window* window, bool wait);

// --- the title (window.cpp) ---

// "tavrel - message" for a while, then the player's title again.
void window_show_title_message(SDL_Window* window, const std::string& message);
