// host.h - the machine as a host drives it, and the record of what each host provides.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr int FRAME_BYTES = 64000;  // mode 13h: 320 x 200, one palette index a pixel
constexpr std::uint32_t AUDIO_RATE_HZ = 45000;  // the kit mixes at 45 kHz, as the intro asks

// What the beam draws in one refresh, taken at the end of the retrace. The pointers stay
// valid only during the call that receives the picture.
struct RefreshPicture {
    std::uint64_t number;          // refreshes since power-on, the first is 0
    std::int64_t time_ns;          // machine time of the picture
    bool graphics;                 // mode 13h; otherwise the 80 x 25 text screen
    const std::uint8_t* frame;     // graphics: 64000 palette indices as stored
    std::uint8_t pixel_mask;       // the DAC's mask, applied to every index
    const std::uint8_t* dac;       // 256 entries of red, green, blue, 0..63 each
    const std::uint16_t* text;     // text: 80 x 25 cells, character | attribute << 8
    int cursor_column, cursor_row;
    bool unchanged;                // nothing it shows differs from the previous refresh
};

// Filled by a host before power-on; any pointer may be null when the host has no use for it.
struct Host {
    bool real_time;  // wall clock; otherwise virtual time, moved on by the intro's waits
    // Once per refresh, on the intro's thread.
    void (*show_refresh)(const RefreshPicture& picture);
    // At the intro's polls: read events, hand keys over with pc_host_key.
    void (*poll)(std::int64_t time_ns);
    // The kit's driver opens and closes the sound device; false when there is none.
    // A host without open_audio always has a device (the headless one).
    bool (*open_audio)(std::uint32_t rate_hz);
    void (*close_audio)();
    // Virtual-time capture: the machine pushes every sound frame from t = 0 in step with
    // the clock (silence where nothing plays). Real-time hosts leave it null and pull.
    void (*write_audio)(const std::int16_t* stereo, std::uint32_t frames);
    // Last call before the process ends: flush captures, close the window.
    void (*power_off)(int status);
    // The program's console text (what it prints, made safe for a terminal), for the host to
    // print or not; null: straight to stdout.
    void (*console)(const char* text, std::size_t bytes);
};

// --- driving the machine ---

struct SoundKit;

// t = 0: text mode, BIOS keyboard routine on vector 9. The kit is the sound card the program
// puts in (pc/kit.h); null for none, and the intro's music start-up finds no sound device.
void pc_power_on(const Host& host, const SoundKit* kit);
std::int64_t pc_time_ns();            // machine time
void pc_host_key(std::uint8_t scan_code);  // queued; delivered through IRQ 1 at the next poll
void pc_host_switch_to_virtual_time();     // ending early: the rest runs at once
// A seek has reached its moment: from here the wall clock drives the machine again.
void pc_host_switch_to_real_time();
// While held, the clock does not move in real time (a paused player); sound is the host's.
void pc_host_hold_clock(bool held);

// Runs the program from the power-on just made until it ends through pc_exit (or returns,
// which ends it as exit(0)) or the host presses reset from one of its calls. What the program
// held is let go either way (memory, files, the sound kit, vector 9), so that the next power-on
// finds the machine as new. Returns the exit status, or PC_RESET.
constexpr int PC_RESET = -1;
int pc_run(void (*program)());
[[noreturn]] void pc_host_reset();  // only from a host call made during pc_run
// Ends the process after pc_run: the host's last call, everything flushed.
[[noreturn]] void pc_power_off(int status);
// A host that cannot go on (a capture failed) ends the run: the sound catches up, the
// host's power_off runs, and the process ends with status.
[[noreturn]] void pc_host_exit(int status);
// Real-time hosts pull sound from their audio thread: stereo 16-bit frames, silence when idle.
void pc_audio_render(std::int16_t* stereo, std::uint32_t frames);
