// recording_host.cpp - the tests' recording host and the display's and timer's times.
#include "recording_host.h"

#include "pc/pc.h"
#include "pc/pc_test.h"

#include <cstdio>

Recording recording;

static void record_picture(const RefreshPicture& picture)
{
    recording.pictures.push_back(RecordedPicture{
        picture.number, picture.time_ns, picture.graphics, picture.unchanged,
        picture.frame[0], picture.text[0], picture.cursor_column, picture.cursor_row,
        recording.audio.size() / 2});
    recording.events.push_back("picture");
}

static void record_poll(std::int64_t time_ns)
{
    recording.polls.push_back(time_ns);
    recording.events.push_back("poll");
    for (std::uint8_t code : recording.keys_on_next_poll) pc_host_key(code);
    recording.keys_on_next_poll.clear();
}

static bool record_open_audio(std::uint32_t rate_hz)
{
    recording.audio_rates.push_back(rate_hz);
    return recording.audio_device;
}

static void record_close_audio()
{
    ++recording.audio_closes;
}

static void record_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    recording.audio.insert(recording.audio.end(), stereo, stereo + frames * 2);
}

Host recording_host()
{
    recording = Recording{};
    Host host{};
    host.real_time = false;
    host.show_refresh = record_picture;
    host.poll = record_poll;
    host.open_audio = record_open_audio;
    host.close_audio = record_close_audio;
    host.write_audio = record_audio;
    return host;
}

static void recording_keyboard_handler()
{
    char event[16];
    std::snprintf(event, sizeof event, "key %02X", pc_port_in(0x60));
    recording.events.push_back(event);
    pc_port_out(0x20, 0x20);
}

void install_recording_keyboard_handler()
{
    pc_set_vector(9, recording_keyboard_handler);
}

// a * 10^9 / b, for a * 10^9 within an int64 after splitting off whole seconds.
static std::int64_t ns_down(std::int64_t a, std::int64_t b)
{
    return a / b * 1000000000 + a % b * 1000000000 / b;
}

static std::int64_t ns_up(std::int64_t a, std::int64_t b)
{
    return a / b * 1000000000 + (a % b * 1000000000 + b - 1) / b;
}

// A line is 800 dots of the 25.175 MHz dot clock.
std::int64_t line_start_ns_up(std::int64_t line)
{
    return ns_up(line * 800, 25175000);
}

std::int64_t line_start_ns_down(std::int64_t line)
{
    return ns_down(line * 800, 25175000);
}

// A tick is 65536 periods of the 1193182 Hz timer input.
std::int64_t tick_start_ns_up(std::int64_t tick)
{
    return ns_up(tick * 65536, 1193182);
}

std::int64_t tick_start_ns_down(std::int64_t tick)
{
    return ns_down(tick * 65536, 1193182);
}

void power_on_at_ns(std::int64_t ns, const Host* host)
{
    pc_test_reset(host);
    pc_test_advance_ns(ns);
}
