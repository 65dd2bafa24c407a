// machine_thread.cpp - the window's host record on the machine's thread: refreshes to the
// presenter, keys to the player or the machine, pause, step and seek, the show's end, and the
// power-off.
//
// A seek ends this power-on with pc_host_reset, which jumps back to pc_run without unwinding
// anything between. So it is only ever called from the host record's own calls
// (window_show_refresh, window_poll) at their top, where no object with a destructor is alive
// in any frame of this file: the keys, locks and titles are gone by then.
#include "host/console_echo.h"
#include "host/player.h"
#include "host/window/window_parts.h"

#include "pc/vga_timing.h"

#include <cstdio>

constexpr std::uint8_t ESC_MAKE = 0x01;

// The machine's thread's own.
static Player player;
static bool clock_held = false;
static bool machine_in_virtual_time = false;  // a seek runs to its target
// This power-on's newest refresh, shown or not.
static bool made_any = false;
static std::uint64_t last_made_number = 0;
static std::int64_t last_made_time_ns = 0;
static ConsoleEcho console_echo;
static bool power_on_asked = true;  // the next power-on is the start or Home, not a seek

bool machine_thread_paused_or_seeking()
{
    return player.seeking || player.paused;
}

// The player's state for the first thread: the title that says it (an empty one keeps the
// title: a seek's says where it comes from until its target), and for the on-screen display
// whether it is paused and that something happened.
static void publish(PlayerMode mode, const std::string& title)
{
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.mode = mode;
        if (!title.empty()) shared.player_title = title;
        shared.player_paused = player.paused;
        shared.shown_refresh = player.shown_refresh;
        shared.shown_time_ns = player.shown_time_ns;
        ++shared.player_activity;
        shared.changed.notify_all();
    }
    window_wake_first_thread();
}

static std::string paused_title()
{
    return std::string(WINDOW_TITLE) + " - " + player_paused_title(player);
}

static void go_on_in_real_time()
{
    if (machine_in_virtual_time) {
        pc_host_switch_to_real_time();
        machine_in_virtual_time = false;
    }
    sound_update_live();
}

static void hold_clock(bool held)
{
    if (held == clock_held) return;
    // A seek's run in virtual time does not move while paused anyway.
    if (held && machine_in_virtual_time) return;
    pc_host_hold_clock(held);
    clock_held = held;
}

// A fresh machine runs to the target in virtual time; this one ends here. Only from the top
// of a host call (see the file's head).
[[noreturn]] static void start_seek(const PlayerSeek& seek)
{
    player_begin_seek(player, seek);
    power_on_asked = seek.play_again;
    sound_silence();
    hold_clock(false);
    publish(PlayerMode::SEEKING, "");
    pc_host_reset();
}

// The oldest key typed and not yet taken; false when there is none.
static bool next_typed_key(TypedKey* key)
{
    const std::lock_guard<std::mutex> lock(shared.lock);
    if (shared.typed_keys.empty()) return false;
    *key = shared.typed_keys.front();
    shared.typed_keys.pop_front();
    keys_waiting = shared.typed_keys.empty() ? 0 : 1;
    return true;
}

// A pause key was taken: the display, frozen since it was pressed, shows new refreshes again,
// unless the player pauses and stays on the refresh the display froze on.
static void settle_freeze()
{
    const std::lock_guard<std::mutex> lock(shared.lock);
    if (!shared.freeze) return;
    if (player.paused && present_adopt_shown(shared.frozen_number, shared.frozen_power_on)) {
        player.shown_refresh = shared.frozen_number;
        player.shown_time_ns = vga_picture_time_ns(shared.frozen_number);
    }
    shared.freeze = false;
    shared.changed.notify_all();
}

// Takes the typed keys in order: the player's act, the rest go to the machine and are kept
// for a later seek's replay. Stops after a key that pauses, resumes or asks for a seek (true,
// the seek in *seek), so that the keys after it wait for what it does.
static bool take_typed_keys(std::int64_t time_ns, PlayerSeek* seek)
{
    TypedKey key{};
    while (next_typed_key(&key)) {
        const bool was_paused = player.paused;
        if (player_take_key(player, key.codes, key.count, seek)) {
            if (seek->wanted) return true;
            if (player.paused != was_paused) {
                settle_freeze();
                return false;
            }
            continue;
        }
        for (int i = 0; i < key.count; ++i) {
            player_keep_key(player, time_ns, key.codes[i]);
            pc_host_key(key.codes[i]);
        }
    }
    return false;
}

// Waits for a typed key or the close; false when closing.
static bool wait_for_key()
{
    std::unique_lock<std::mutex> lock(shared.lock);
    shared.changed.wait(lock, [] { return shared.closing || !shared.typed_keys.empty(); });
    return !shared.closing;
}

// Paused: the machine's thread waits here with its clock held and the sound silent, the
// picture staying, until a key resumes, steps or seeks (true, the seek in *seek), or the
// window closes.
static bool pause_here(std::int64_t time_ns, PlayerSeek* seek)
{
    sound_silence();
    hold_clock(true);
    publish(PlayerMode::PAUSED, paused_title());
    while (player.paused && wait_for_key()) {
        if (take_typed_keys(time_ns, seek)) return true;
    }
    hold_clock(false);
    publish(PlayerMode::PLAYING, WINDOW_TITLE);
    go_on_in_real_time();
    return false;
}

static void window_show_refresh(const RefreshPicture& picture)
{
    if (ending) return;
    made_any = true;
    last_made_number = picture.number;
    last_made_time_ns = picture.time_ns;
    const bool was_seeking = player.seeking;
    if (!player_refresh(player, picture.number, picture.time_ns)) {
        // Kept, in case the seek's run ends before its target: it stops here then.
        present_keep_refresh(picture);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.shown_refresh = picture.number;
        shared.shown_time_ns = picture.time_ns;
    }
    present_offer_refresh(picture);
    if (!was_seeking) return;
    // The seek's target: the show goes on from here, or stays paused on it.
    PlayerSeek seek;
    if (player.paused && pause_here(picture.time_ns, &seek)) start_seek(seek);
    if (!player.paused) {
        publish(PlayerMode::PLAYING, WINDOW_TITLE);
        go_on_in_real_time();
    }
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
    PlayerSeek seek;
    if (take_typed_keys(time_ns, &seek)) start_seek(seek);
    if (player.paused && pause_here(time_ns, &seek)) start_seek(seek);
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
        shared.mode = PlayerMode::SEEKING;
    }
}

Host host_window()
{
    // Each power-on: the key script from its start, pictures numbered from 0 again.
    window_settings.keys.next = 0;
    window_settings.keys.held.clear();
    window_settings.keys.last_delivery_ns = -1;
    present_restart_pictures();
    made_any = false;
    clock_held = false;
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

// --- the end ---

// The show (or a seek's run) ended: the window stays on its last refresh, paused, until a key
// asks for another part of the show or the window closes.
bool host_window_after_the_end()
{
    sound_silence();
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.freeze = false;
    }
    if (ending || window_settings.exit_at_end) return false;
    if (player.seeking && made_any) present_offer_kept();
    player.seeking = false;
    player.paused = true;
    // A run that ended before its first refresh (a file missing) leaves the picture of the
    // one before on the screen; its terminal lines say why.
    player.shown_refresh = made_any ? last_made_number : 0;
    player.shown_time_ns = made_any ? last_made_time_ns : 0;
    const std::uint64_t end_refresh = player.shown_refresh;
    publish(PlayerMode::ENDED,
            made_any ? paused_title() + ", the end (Esc or Q closes)"
                     : std::string(WINDOW_TITLE) + " - ended before its first picture (Esc or Q "
                                                   "closes)");
    while (wait_for_key()) {
        TypedKey key{};
        if (!next_typed_key(&key)) continue;
        PlayerSeek seek;
        if (!player_take_key(player, key.codes, key.count, &seek)) continue;
        // Nothing plays on from the end, and nothing lies past it.
        player.paused = true;
        if (!seek.wanted || seek.target_refresh > end_refresh) continue;
        player_begin_seek(player, seek);
        power_on_asked = seek.play_again;
        publish(PlayerMode::SEEKING, "");
        return true;
    }
    return false;
}
