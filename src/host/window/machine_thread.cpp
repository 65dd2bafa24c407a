// machine_thread.cpp - the window's host record on the machine's thread: refreshes to the
// presenter, keys to the player or the machine, pause, step and seek, and the power-off.
#include "host/console_echo.h"
#include "host/player.h"
#include "host/window/window_parts.h"

#include <cstdio>

constexpr std::uint8_t ESC_MAKE = 0x01;

// The machine's thread's own.
static Player player;
static bool clock_held = false;
static bool machine_in_virtual_time = false;  // a seek runs to its target
static std::uint64_t last_refresh_made = 0;   // this power-on's newest, shown or not
static ConsoleEcho console_echo;
static bool power_on_asked = true;  // the next power-on is the start or Home, not a seek

bool machine_thread_paused_or_seeking()
{
    return player.seeking || player.paused;
}

// The player's news for the first thread: the title, and for the on-screen display whether
// it is paused and that something happened.
static void publish_title(const std::string& title)
{
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.player_title = title;
        shared.player_paused = player.paused;
        ++shared.player_activity;
    }
    window_wake_first_thread();
}

static void go_on_in_real_time()
{
    if (machine_in_virtual_time) {
        pc_host_switch_to_real_time();
        machine_in_virtual_time = false;
    }
    sound_update_live();
}

static void pause_here(std::int64_t time_ns);

static void window_show_refresh(const RefreshPicture& picture)
{
    last_refresh_made = picture.number;
    if (ending) return;
    const bool was_seeking = player.seeking;
    if (!player_refresh(player, picture.number, picture.time_ns)) return;
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.shown_refresh = picture.number;
        shared.shown_time_ns = picture.time_ns;
    }
    present_offer_refresh(picture);
    if (!was_seeking) return;
    // The seek's target: the show goes on from here, or stays paused on it.
    if (player.paused) {
        pause_here(picture.time_ns);
    } else {
        publish_title(WINDOW_TITLE);
        go_on_in_real_time();
    }
}

// A fresh machine runs to the target in virtual time; this one ends here.
[[noreturn]] static void start_seek(const PlayerSeek& seek)
{
    player_begin_seek(player, seek);
    power_on_asked = seek.play_again;
    sound_silence();
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        ++shared.player_activity;
    }
    window_wake_first_thread();
    if (clock_held) pc_host_hold_clock(false);
    clock_held = false;
    pc_host_reset();
}

// The keys typed since the last look: the player's act, the rest go to the machine and are
// kept for a later seek's replay.
static void take_typed_keys(std::int64_t time_ns)
{
    std::vector<std::vector<std::uint8_t>> keys;
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        keys.swap(shared.typed_keys);
        keys_waiting = 0;
    }
    for (const std::vector<std::uint8_t>& codes : keys) {
        PlayerSeek seek;
        if (player_take_key(player, codes.data(), static_cast<int>(codes.size()), &seek)) {
            if (seek.wanted) start_seek(seek);
            continue;
        }
        for (const std::uint8_t code : codes) {
            player_keep_key(player, time_ns, code);
            pc_host_key(code);
        }
    }
}

// Paused: the machine's thread waits here with its clock held and the sound silent, the
// picture staying, until a key resumes, steps or seeks, or the window closes.
static void pause_here(std::int64_t time_ns)
{
    sound_silence();
    if (!machine_in_virtual_time) {
        pc_host_hold_clock(true);
        clock_held = true;
    }
    publish_title(std::string(WINDOW_TITLE) + " - " + player_paused_title(player));
    std::unique_lock<std::mutex> lock(shared.lock);
    while (player.paused && !ending) {
        if (shared.typed_keys.empty()) {
            shared.changed.wait(lock);
            continue;
        }
        lock.unlock();
        take_typed_keys(time_ns);
        lock.lock();
    }
    lock.unlock();
    if (clock_held) pc_host_hold_clock(false);
    clock_held = false;
    publish_title(WINDOW_TITLE);
    go_on_in_real_time();
}

static void window_poll(std::int64_t time_ns)
{
    host_key_script_deliver(window_settings.keys, time_ns, pc_host_key);
    player_replay_keys(player, time_ns, pc_host_key);
    // Held at every poll: the BIOS routine drops keys until the intro's handler is in.
    if (ending) {
        pc_host_key(ESC_MAKE);
        return;
    }
    // Keys typed during a seek wait for its target.
    if (player.seeking || keys_waiting == 0) return;
    take_typed_keys(time_ns);
    if (player.paused) pause_here(time_ns);
}

// The program's console: its start-up report once, not again at every seek's power-on.
static void window_console(const char* text, std::size_t bytes)
{
    if (console_echo_take(console_echo, text, bytes)) std::fwrite(text, 1, bytes, stdout);
}

// Called on the machine's thread as the process ends: the first thread closes the window
// and the sound device, and answers.
static void window_power_off(int)
{
    sound_silence();
    std::unique_lock<std::mutex> lock(shared.lock);
    shared.powering_off = true;
    window_wake_first_thread();
    shared.changed.wait(lock, [] { return shared.closed; });
}

void machine_thread_open_player(const WindowSettings& settings)
{
    if (settings.from_ns > 0) {
        PlayerSeek seek;
        seek.wanted = true;
        seek.target_refresh = player_first_refresh_at(settings.from_ns);
        player_begin_seek(player, seek);
    }
}

Host host_window()
{
    // Each power-on: the key script from its start, pictures numbered from 0 again.
    window_settings.keys.next = 0;
    window_settings.keys.held.clear();
    window_settings.keys.last_delivery_ns = -1;
    present_restart_pictures();
    console_echo_power_on(console_echo, power_on_asked);
    power_on_asked = false;
    machine_in_virtual_time = player.seeking;
    Host host{};
    host.real_time = !player.seeking;
    host.show_refresh = window_show_refresh;
    host.poll = window_poll;
    host.open_audio = window_open_audio;
    host.close_audio = window_close_audio;
    host.write_audio = window_write_audio;
    host.power_off = window_power_off;
    host.console = window_console;
    return host;
}

bool host_window_ended_in_seek()
{
    if (!player.seeking || ending) return false;
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = last_refresh_made;
    seek.paused = true;
    player_begin_seek(player, seek);
    return true;
}
