// machine.cpp - power-on, the ports, and the intro's polls: where refresh pictures go out,
// the host takes its turn, keys arrive and virtual time moves on.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <csetjmp>
#include <cstring>

constexpr std::uint16_t INPUT_STATUS = 0x3DA;

static Host current_host{};

const MachineRecorder* machine_recorder = nullptr;

// --- refresh pictures ---

struct ShownPicture {
    bool valid;
    std::uint8_t mode;
    std::uint8_t pixel_mask;
    std::uint8_t frame[FRAME_BYTES];
    std::uint8_t dac[DAC_BYTES];
    std::uint16_t text[TEXT_CELLS];
    int cursor_column, cursor_row;
};

static std::uint64_t next_picture = 0;
static ShownPicture previous_picture;  // what the last picture showed, to tell a change

// The intro writes video memory through a plain pointer, so a change shows only against a
// copy of what was shown.
static bool same_as_previous(const RefreshPicture& picture, std::uint8_t mode)
{
    const ShownPicture& shown = previous_picture;
    return shown.valid && shown.mode == mode && shown.pixel_mask == picture.pixel_mask &&
           shown.cursor_column == picture.cursor_column &&
           shown.cursor_row == picture.cursor_row &&
           std::memcmp(shown.dac, picture.dac, DAC_BYTES) == 0 &&
           std::memcmp(shown.frame, picture.frame, FRAME_BYTES) == 0 &&
           std::memcmp(shown.text, picture.text, sizeof shown.text) == 0;
}

static void remember(const RefreshPicture& picture, std::uint8_t mode)
{
    ShownPicture& shown = previous_picture;
    shown.valid = true;
    shown.mode = mode;
    shown.pixel_mask = picture.pixel_mask;
    shown.cursor_column = picture.cursor_column;
    shown.cursor_row = picture.cursor_row;
    std::memcpy(shown.dac, picture.dac, DAC_BYTES);
    std::memcpy(shown.frame, picture.frame, FRAME_BYTES);
    std::memcpy(shown.text, picture.text, sizeof shown.text);
}

static void show_picture(std::uint64_t number, std::int64_t time)
{
    sound_push_until(time);
    if (current_host.show_refresh == nullptr) return;
    const std::uint8_t mode = vga_mode();
    RefreshPicture picture{};
    picture.number = number;
    picture.time_ns = clock_ns_from_units(time);
    picture.graphics = mode == MODE_GRAPHICS;
    picture.frame = pc_video_memory();
    picture.pixel_mask = vga_pixel_mask();
    picture.dac = vga_dac();
    picture.text = text_screen_cells();
    picture.cursor_column = text_screen_cursor_column();
    picture.cursor_row = text_screen_cursor_row();
    picture.unchanged = same_as_previous(picture, mode);
    if (!picture.unchanged) remember(picture, mode);
    current_host.show_refresh(picture);
}

// --- the host's turn ---

static bool servicing = false;  // a poll from inside a host call or a handler waits its turn

// Every picture whose time has come, the host's own poll, then the keys it handed over.
static void service()
{
    if (servicing) return;
    servicing = true;
    const std::int64_t now = clock_now();
    const bool capturing = current_host.write_audio != nullptr && !clock_real_time();
    if (current_host.show_refresh == nullptr && !capturing && now >= PICTURE_OFFSET_UNITS) {
        // Nobody takes the pictures: only their count moves on.
        const std::int64_t shown = (now - PICTURE_OFFSET_UNITS) / REFRESH_UNITS + 1;
        next_picture = static_cast<std::uint64_t>(shown);
    }
    while (clock_picture_time(next_picture) <= now) {
        show_picture(next_picture, clock_picture_time(next_picture));
        ++next_picture;
    }
    if (current_host.poll != nullptr) current_host.poll(clock_ns_from_units(now));
    keyboard_controller_deliver_queued();
    servicing = false;
}

// --- polls ---

enum PollTarget { POLL_NONE, POLL_STATUS, POLL_TICKS };

struct LastPoll {
    PollTarget target;
    std::uint16_t value;
    std::int64_t time;
    int repeats;  // earlier polls in a row of the same thing that gave the same value
};

static LastPoll last_poll{POLL_NONE, 0, 0, 0};

static std::uint16_t polled_value(PollTarget target, std::int64_t time)
{
    if (target == POLL_STATUS) return vga_status(time);
    return static_cast<std::uint16_t>(clock_tick_count(time) & 0xFFFF);
}

static std::int64_t next_edge(PollTarget target, std::int64_t time)
{
    return target == POLL_STATUS ? clock_next_retrace_edge(time) : clock_next_tick(time);
}

// A busy loop reads the same thing again and again until it changes. The first repeat
// returns as the hardware would (a wait that starts right after another must not lose the
// value it starts from); from the second, the loop is plainly waiting, and the clock goes to
// the next edge: in virtual time at once, in real time by sleeping, at most until the next
// refresh picture is due.
static std::uint16_t poll(PollTarget target)
{
    service();
    std::int64_t time = clock_now();
    std::uint16_t value = polled_value(target, time);
    const bool real_time = clock_real_time();
    const bool same = last_poll.target == target && last_poll.value == value &&
                      (real_time || last_poll.time == time);
    int repeats = same ? last_poll.repeats + 1 : 0;
    if (repeats >= 2) {
        std::int64_t until = next_edge(target, time);
        if (real_time) {
            const std::int64_t picture = clock_picture_time(next_picture);
            if (picture < until) until = picture;
        }
        clock_wait_until(until);
        // The poll answers as of the moment it waited for. A sleep wakes late, often later
        // than the retrace's two lines last; the spinning loop it stands for would have
        // seen the edge. The pictures that came due meanwhile go out at the next poll, after
        // whatever the intro does at the edge, as the beam would show it.
        if (!real_time) service();
        time = until;
        const std::uint16_t after = polled_value(target, time);
        if (after != value) repeats = 0;
        value = after;
    }
    last_poll = LastPoll{target, value, time, repeats};
    return value;
}

void pc_busy_ns(std::int64_t nanoseconds)
{
    if (nanoseconds <= 0) return;
    const std::int64_t until = clock_now() + clock_units_from_ns(nanoseconds);
    while (clock_now() < until) {
        // Wake at each refresh, so that a window keeps drawing and reading its events.
        const std::int64_t picture = clock_picture_time(next_picture);
        clock_wait_until(picture < until ? picture : until);
        service();
    }
}

std::uint16_t pc_bios_ticks()
{
    return poll(POLL_TICKS);
}

// --- ports ---

std::uint8_t pc_port_in(std::uint16_t port)
{
    if (port == INPUT_STATUS) return static_cast<std::uint8_t>(poll(POLL_STATUS));
    std::uint8_t value = 0;
    if (keyboard_controller_port_in(port, value)) return value;
    pc_fatal("port_in: port %03Xh is not modelled", port);
}

void pc_port_out(std::uint16_t port, std::uint8_t value)
{
    if (machine_recorder != nullptr) machine_recorder->port_written(port, value);
    if (vga_port_out(port, value) || keyboard_controller_port_out(port, value)) return;
    pc_fatal("port_out: port %03Xh is not modelled", port);
}

// --- power-on and the host ---

void pc_power_on(const Host& host, const SoundKit* kit)
{
    current_host = host;
    machine_recorder = nullptr;
    clock_power_on(host.real_time);
    vga_power_on();
    keyboard_controller_power_on();
    dos_power_on();
    heap_power_on();
    sound_power_on(kit);
    next_picture = 0;
    previous_picture.valid = false;
    last_poll = LastPoll{POLL_NONE, 0, 0, 0};
    servicing = false;
}

const Host& pc_host()
{
    return current_host;
}

std::int64_t pc_time_ns()
{
    return clock_ns_from_units(clock_now());
}

void pc_host_switch_to_virtual_time()
{
    clock_request_virtual_time();
}

void pc_host_switch_to_real_time()
{
    // The sound so far is mixed first, so that the device goes on from this very sample.
    sound_push_until(clock_now());
    clock_switch_to_real_time();
}

void pc_host_hold_clock(bool held)
{
    clock_hold(held);
}

// --- running a program ---

// The way back to pc_run from wherever the program stands when it exits or the machine is
// reset: as on the real machine, nothing of the program's stack is unwound, since the
// program is unloaded and loaded afresh from its file before it runs again.
static std::jmp_buf program_end;
static bool running = false;
static int end_status = 0;

int pc_run(void (*program)())
{
    running = true;
    if (setjmp(program_end) == 0) {
        program();
        end_status = 0;
    }
    running = false;
    sound_release_program();
    heap_release_program();
    dos_release_program();
    console_release_program();
    keyboard_controller_power_on();  // vector 9 no longer points into the program
    return end_status;
}

bool machine_running_program()
{
    return running;
}

void machine_end_program(int status)
{
    if (!running) pc_fatal("end_program: no program is running");
    end_status = status;
    std::longjmp(program_end, 1);
}

void pc_host_reset()
{
    machine_end_program(PC_RESET);
}
