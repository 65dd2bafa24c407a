// recording_host.h - a host that writes down everything the machine hands it, for the tests.
#pragma once

#include "pc/host.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RecordedPicture {
    std::uint64_t number;
    std::int64_t time_ns;
    bool graphics;
    bool unchanged;
    std::uint8_t first_pixel;
    std::uint16_t first_cell;
    int cursor_column, cursor_row;
    std::size_t audio_frames;  // sound frames pushed when the picture came
};

struct Recording {
    std::vector<RecordedPicture> pictures;
    std::vector<std::int64_t> polls;       // the time of each host poll
    std::vector<std::string> events;       // "picture", "poll", "key 01" in the order they came
    std::vector<std::int16_t> audio;       // every pushed stereo sample
    std::vector<std::uint32_t> audio_rates;  // each open_audio's rate
    int audio_closes = 0;
    bool audio_device = true;              // what open_audio answers
    std::vector<std::uint8_t> keys_on_next_poll;  // handed over with pc_host_key at a poll
};

extern Recording recording;

// A virtual-time host with every output recorded; recording is emptied.
Host recording_host();

// Vector 9 set to a handler that reads port 60h and writes "key XX" into the events.
void install_recording_keyboard_handler();

// When display line `line` (counted from power-on) begins, in nanoseconds: rounded up (the
// first nanosecond inside it, to move the clock to) and down (how the machine reports it).
std::int64_t line_start_ns_up(std::int64_t line);
std::int64_t line_start_ns_down(std::int64_t line);
// The same for BIOS tick `tick` (counted from power-on).
std::int64_t tick_start_ns_up(std::int64_t tick);
std::int64_t tick_start_ns_down(std::int64_t tick);

// A freshly powered-on machine's clock moved on to `ns`.
void power_on_at_ns(std::int64_t ns, const Host* host = nullptr);
