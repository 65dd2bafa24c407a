// web_host.cpp - the web page's host. The machine runs in virtual time held to the page's
// clock: it may run a little ahead of what the page presents, its sound goes to the page's
// audio worklet in step with the clock, and its refresh pictures wait in a ring until the
// page's own frames reach their time. In the virtual-time run nothing waits, and each
// refresh's fingerprint goes to the page. The player's keys act here as in the window: a
// pause holds the page's clock; a step, a jump or playing again is a fresh power-on (the page
// makes a new instance of the program) that runs in virtual time to its target.
#include "host/web/web_host.h"

#include "host/console_echo.h"
#include "host/osd.h"
#include "host/picture.h"
#include "host/player.h"
#include "host/refresh_hash.h"
#include "host/scale.h"
#include "host/text_render.h"
#include "host/key_codes.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

// How far the machine may run ahead of what the page presents: the sound it makes meanwhile
// is what the worklet has in hand when the page's timers are late.
constexpr double LEAD_NS = 250e6;
// The page gets its turn at least this often, even while the machine catches up.
constexpr double YIELD_INTERVAL_MS = 50;
constexpr int RING_PICTURES = 48;  // more than a lead's worth of refreshes
constexpr int MAX_CANVAS_SIDE = 8192;
constexpr double LONGEST_WAIT_MS = 20;  // so that a resume is not kept waiting

struct KeptPicture {
    bool valid;
    std::uint64_t number;
    double time_ns;
    bool graphics;
    bool unchanged;
    std::uint8_t pixel_mask;
    std::uint8_t frame[FRAME_BYTES];
    std::uint8_t dac[PALETTE_RGB_BYTES];
    std::uint16_t text[TEXT_COLUMNS * TEXT_ROWS];
    int cursor_column, cursor_row;
};

static bool virtual_run = false;
// Plain arrays: the page reads them after the program has ended, and nothing may free them.
static KeptPicture ring[RING_PICTURES];
static std::uint64_t pictures_kept = 0;
static int presented_slot = -1;
static std::uint64_t presented_number = 0;
static std::uint32_t argb[TEXT_PICTURE_BYTES];
static std::uint8_t rgba[TEXT_PICTURE_BYTES * 4];
static int rgba_width = 0, rgba_height = 0;
static double last_yield_ms = 0;
static Player player;
static bool show_ended = false;  // the machine has powered off; the page stays on its picture

// --- the page ---

EM_JS(int, page_wants_virtual_run, (), { return Module.page.virtualRun ? 1 : 0; });
// The machine time, in nanoseconds, of what the page presents now; negative before it starts.
EM_JS(double, page_show_clock_ns, (), { return Module.page.showClockNs(); });
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
EM_JS(int, page_open_audio, (int rate_hz), { return Module.page.openAudio(rate_hz) ? 1 : 0; });
EM_JS(void, page_close_audio, (), { Module.page.closeAudio(); });
EM_JS(void, page_audio, (const std::int16_t* stereo, int frames), {
    Module.page.audio(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2));
});
EM_JS(void, page_refresh_seen, (double number, int graphics, int hash_high, int hash_low), {
    Module.page.refreshSeen(number, graphics, hash_high >>> 0, hash_low >>> 0);
});
EM_JS(void, page_power_off, (int status), { Module.page.powerOff(status); });
// The player: a pause held or let go at the presented picture; a fresh power-on wanted, with
// the keys to hand over again (time, scan code pairs); this power-on's own plan.
EM_JS(void, page_pause, (int paused), { Module.page.pause(paused !== 0); });
EM_JS(void, page_seek, (double target, int paused, int play_again, const double* keys,
                        int count), {
    Module.page.seek(target, paused !== 0, play_again !== 0,
                     Array.from(HEAPF64.subarray(keys >> 3, (keys >> 3) + count * 2)));
});
EM_JS(int, page_seek_target, (), { return Module.page.plan ? Module.page.plan.target : -1; });
EM_JS(int, page_seek_paused, (), { return Module.page.plan && Module.page.plan.paused ? 1 : 0; });
EM_JS(int, page_seek_key_count, (), {
    return Module.page.plan ? Module.page.plan.keys.length / 2 : 0;
});
EM_JS(double, page_seek_key, (int index), { return Module.page.plan.keys[index]; });
EM_JS(void, page_seek_reached, (double time_ns, int paused), {
    Module.page.seekReached(time_ns, paused !== 0);
});
EM_JS(int, page_abandoned, (), { return Module.page.abandoned ? 1 : 0; });
// The program's console across power-ons: the page keeps what was printed, write by write, as
// each power-on is a fresh instance of the program.
EM_JS(int, page_power_on_asked, (), {
    return !Module.page.plan || Module.page.plan.playAgain ? 1 : 0;
});
EM_JS(int, page_console_writes, (), { return Module.page.consoleWrites().length; });
EM_JS(int, page_console_write_size, (int index), {
    return lengthBytesUTF8(Module.page.consoleWrites()[index]);
});
EM_JS(void, page_console_write_text, (int index, char* into, int size), {
    stringToUTF8(Module.page.consoleWrites()[index], into, size);
});
EM_JS(void, page_console, (int index, const char* text, int bytes, int shown), {
    Module.page.console(index, UTF8ToString(text, bytes), shown !== 0);
});

bool web_page_wants_virtual_run()
{
    return page_wants_virtual_run() != 0;
}

// Lets the page run its events, timers and frames.
static void yield_for(double ms)
{
    emscripten_sleep(static_cast<unsigned>(ms));
    last_yield_ms = emscripten_get_now();
}

static void yield_if_due()
{
    if (emscripten_get_now() - last_yield_ms >= YIELD_INTERVAL_MS) yield_for(0);
}

static void take_page_keys(std::int64_t time_ns);

// A power-on the page has given up for a fresh one ends here, at once.
static void end_if_abandoned()
{
    if (page_abandoned()) std::_Exit(0);
}

// The machine waits while it is more than the lead ahead of the page; a seek runs on to its
// target without waiting.
static void hold_to_page(double time_ns)
{
    while (!player.seeking) {
        const double ahead_ns = time_ns - page_show_clock_ns() - LEAD_NS;
        if (ahead_ns <= 0) break;
        yield_for(std::clamp(ahead_ns / 1e6, 1.0, LONGEST_WAIT_MS));
        end_if_abandoned();
        take_page_keys(pc_time_ns());  // a paused player waits here for its key
    }
    yield_if_due();
    end_if_abandoned();
}

// --- refreshes ---

static void keep(const RefreshPicture& picture)
{
    KeptPicture& kept = ring[pictures_kept % RING_PICTURES];
    kept.valid = true;
    kept.number = picture.number;
    kept.time_ns = static_cast<double>(picture.time_ns);
    kept.graphics = picture.graphics;
    kept.unchanged = picture.unchanged;
    kept.pixel_mask = picture.pixel_mask;
    std::memcpy(kept.frame, picture.frame, sizeof kept.frame);
    std::memcpy(kept.dac, picture.dac, sizeof kept.dac);
    std::memcpy(kept.text, picture.text, sizeof kept.text);
    kept.cursor_column = picture.cursor_column;
    kept.cursor_row = picture.cursor_row;
    ++pictures_kept;
}

static void forget_kept()
{
    for (KeptPicture& kept : ring) kept.valid = false;
}

static RefreshPicture as_refresh(const KeptPicture& kept)
{
    RefreshPicture picture{};
    picture.number = kept.number;
    picture.time_ns = static_cast<std::int64_t>(kept.time_ns);
    picture.graphics = kept.graphics;
    picture.frame = kept.frame;
    picture.pixel_mask = kept.pixel_mask;
    picture.dac = kept.dac;
    picture.text = kept.text;
    picture.cursor_column = kept.cursor_column;
    picture.cursor_row = kept.cursor_row;
    picture.unchanged = kept.unchanged;
    return picture;
}

static void web_show_refresh(const RefreshPicture& picture)
{
    if (virtual_run) {
        const std::uint64_t hash = host_refresh_hash(picture);
        page_refresh_seen(static_cast<double>(picture.number), picture.graphics ? 1 : 0,
                          static_cast<int>(hash >> 32), static_cast<int>(hash & 0xFFFFFFFF));
        keep(picture);
        yield_if_due();
        return;
    }
    const bool was_seeking = player.seeking;
    // A seek keeps what it passes, in case the show ends before the target: then its last
    // picture is what the page shows.
    if (was_seeking) forget_kept();
    keep(picture);
    if (!player_refresh(player, picture.number, picture.time_ns)) return;
    if (was_seeking) page_seek_reached(static_cast<double>(picture.time_ns), player.paused);
    hold_to_page(static_cast<double>(picture.time_ns));
}

// --- keys and time ---

static void presented_to_player();

// Tells the page to make a fresh power-on to the seek's target, with the keys so far.
static void hand_seek_to_page(const PlayerSeek& seek)
{
    player_begin_seek(player, seek);
    std::vector<double> keys;
    for (const KeyEvent& key : player.keys) {
        keys.push_back(static_cast<double>(key.time_ns));
        keys.push_back(key.scan_code);
    }
    page_seek(static_cast<double>(seek.target_refresh), seek.paused ? 1 : 0,
              seek.play_again ? 1 : 0, keys.data(), static_cast<int>(player.keys.size()));
}

// A seek from the machine's side: this power-on is over, the page has started the next.
static void ask_for_seek(const PlayerSeek& seek)
{
    hand_seek_to_page(seek);
    std::_Exit(0);
}

static void take_page_keys(std::int64_t time_ns)
{
    for (int code = page_take_key(); code >= 0; code = page_take_key()) {
        std::uint8_t codes[MAX_SCAN_CODE_BYTES];
        const bool pressed = (code & 0x10000) == 0;
        const int count = host_scan_codes(static_cast<std::uint16_t>(code & 0xFFFF), pressed, codes);
        // The player's keys act on what the page presents, not on the machine's lead.
        presented_to_player();
        const bool was_paused = player.paused;
        PlayerSeek seek;
        if (player_take_key(player, codes, count, &seek)) {
            if (seek.wanted) ask_for_seek(seek);
            if (player.paused != was_paused) page_pause(player.paused ? 1 : 0);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            pc_host_key(codes[i]);
            player_keep_key(player, time_ns, codes[i]);
        }
    }
}

static void web_poll(std::int64_t time_ns)
{
    player_replay_keys(player, time_ns, pc_host_key);
    if (!player.seeking) take_page_keys(time_ns);
    if (!virtual_run) hold_to_page(static_cast<double>(time_ns));
}

// --- sound ---

static bool web_open_audio(std::uint32_t rate_hz)
{
    return page_open_audio(static_cast<int>(rate_hz)) != 0;
}

static void web_close_audio()
{
    page_close_audio();
}

static void web_write_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    page_audio(stereo, static_cast<int>(frames));
}

// The show stays on its last picture, paused, and the player's keys still work on it.
// The program's console: its start-up report once, not again at every seek's power-on.
static ConsoleEcho console_echo;

static void web_console(const char* text, std::size_t bytes)
{
    const std::size_t index = console_echo.written;
    const bool shown = console_echo_take(console_echo, text, bytes);
    page_console(static_cast<int>(index), text, static_cast<int>(bytes), shown ? 1 : 0);
}

static void take_console_writes()
{
    console_echo.printed.clear();
    for (int i = 0; i < page_console_writes(); ++i) {
        std::string text(static_cast<std::size_t>(page_console_write_size(i)) + 1, '\0');
        page_console_write_text(i, text.data(), static_cast<int>(text.size()));
        text.pop_back();
        console_echo.printed.push_back(std::move(text));
    }
    console_echo_power_on(console_echo, page_power_on_asked() != 0);
}

static void web_power_off(int status)
{
    player.paused = true;
    show_ended = true;
    page_power_off(status);
}

// A power-on the player asked for: its target and the keys to hand over again.
static void follow_seek_plan()
{
    const int target = page_seek_target();
    if (target < 0) return;
    for (int i = 0; i < page_seek_key_count(); ++i) {
        player.keys.push_back(KeyEvent{static_cast<std::int64_t>(page_seek_key(i * 2)),
                                       static_cast<std::uint8_t>(page_seek_key(i * 2 + 1))});
    }
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = static_cast<std::uint64_t>(target);
    seek.paused = page_seek_paused() != 0;
    player_begin_seek(player, seek);
}

Host web_host(bool virtual_run_wanted)
{
    virtual_run = virtual_run_wanted;
    last_yield_ms = emscripten_get_now();
    if (!virtual_run) {
        follow_seek_plan();
        take_console_writes();
    }
    Host host{};
    host.real_time = false;  // held to the page's clock instead, see hold_to_page
    host.show_refresh = web_show_refresh;
    host.poll = web_poll;
    // The virtual-time run has a device that takes nothing, as the headless host does.
    host.open_audio = virtual_run ? nullptr : web_open_audio;
    host.close_audio = virtual_run ? nullptr : web_close_audio;
    host.write_audio = virtual_run ? nullptr : web_write_audio;
    host.power_off = web_power_off;
    // The virtual-time run prints as the program does, to the page's stdout.
    host.console = virtual_run ? nullptr : web_console;
    return host;
}

// --- what the page calls on its own frames ---

// The newest kept picture whose time has come; -1 when none has.
static int due_slot(double show_ns)
{
    int best = -1;
    for (int slot = 0; slot < RING_PICTURES; ++slot) {
        const KeptPicture& kept = ring[slot];
        if (!kept.valid || kept.time_ns > show_ns) continue;
        if (best < 0 || kept.number > ring[best].number) best = slot;
    }
    return best;
}

static void presented_to_player()
{
    if (presented_slot < 0) return;
    player.shown_refresh = presented_number;
    player.shown_time_ns = static_cast<std::int64_t>(ring[presented_slot].time_ns);
}

static void convert(const KeptPicture& kept)
{
    const RefreshPicture picture = as_refresh(kept);
    host_refresh_size(picture, &rgba_width, &rgba_height);
    const std::size_t pixels = static_cast<std::size_t>(rgba_width) * rgba_height;
    host_refresh_to_argb(picture, argb);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(argb[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
}

extern "C" {

// Makes the newest picture due at show_ns (the page's clock; any time for the newest of all)
// the presented one; 1 when its pixels differ from those presented before.
EMSCRIPTEN_KEEPALIVE int web_present(double show_ns)
{
    const int slot = due_slot(show_ns);
    if (slot < 0) return 0;
    const KeptPicture& kept = ring[slot];
    if (slot == presented_slot && kept.number == presented_number) return 0;
    const bool same = presented_slot >= 0 &&
                      host_refresh_repeats(as_refresh(kept), presented_number);
    presented_slot = slot;
    presented_number = kept.number;
    if (same) return 0;
    convert(kept);
    return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_picture_rgba()
{
    return rgba;
}

EMSCRIPTEN_KEEPALIVE double web_presented_number()
{
    return presented_slot < 0 ? -1 : static_cast<double>(presented_number);
}

// The machine time of the presented picture, in nanoseconds.
EMSCRIPTEN_KEEPALIVE double web_presented_time_ns()
{
    return presented_slot < 0 ? 0 : ring[presented_slot].time_ns;
}

// Whether the machine has shown pictures that the page has yet to reach at show_ns.
EMSCRIPTEN_KEEPALIVE int web_pictures_pending(double show_ns)
{
    for (const KeptPicture& kept : ring) {
        if (kept.valid && kept.time_ns > show_ns) return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE int web_picture_width()
{
    return rgba_width;
}

EMSCRIPTEN_KEEPALIVE int web_picture_height()
{
    return rgba_height;
}

// The presented text screen as 25 lines of 80 characters (code page 437 bytes, NUL-ended
// lines joined by newlines); empty in graphics mode.
EMSCRIPTEN_KEEPALIVE const char* web_text_screen()
{
    static char lines[TEXT_ROWS * (TEXT_COLUMNS + 1) + 1];
    lines[0] = '\0';
    if (presented_slot < 0 || ring[presented_slot].graphics) return lines;
    const KeptPicture& kept = ring[presented_slot];
    char* out = lines;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const std::uint8_t character = kept.text[row * TEXT_COLUMNS + column] & 0xFF;
            *out++ = static_cast<char>(character == 0 ? ' ' : character);
        }
        *out++ = '\n';
    }
    *out = '\0';
    return lines;
}

// The frame and the whole-number pre-scale for a page area of that size, as the window
// computes them: x, y, width, height, then the repeat across and down.
EMSCRIPTEN_KEEPALIVE const int* web_frame_geometry(int output_width, int output_height)
{
    static int geometry[6];
    const ScreenRect frame = host_frame_rect(output_width, output_height);
    const int width = rgba_width > 0 ? rgba_width : GRAPHICS_WIDTH;
    const int height = rgba_height > 0 ? rgba_height : GRAPHICS_HEIGHT;
    geometry[0] = frame.x;
    geometry[1] = frame.y;
    geometry[2] = frame.width;
    geometry[3] = frame.height;
    geometry[4] = host_prescale_factor(width, frame.width, MAX_CANVAS_SIDE);
    geometry[5] = host_prescale_factor(height, frame.height, MAX_CANVAS_SIDE);
    return geometry;
}

// A key (its USB usage number, with 0x10000 when released) after the show has ended: the
// player's jumps, steps and play again start a fresh power-on; 1 when the key was the player's.
EMSCRIPTEN_KEEPALIVE int web_key_after_end(int code)
{
    if (!show_ended) return 0;
    std::uint8_t codes[MAX_SCAN_CODE_BYTES];
    const int count = host_scan_codes(static_cast<std::uint16_t>(code & 0xFFFF),
                                      (code & 0x10000) == 0, codes);
    presented_to_player();  // the page has presented the last picture by now
    PlayerSeek seek;
    if (!player_take_key(player, codes, count, &seek)) return 0;
    player.paused = true;  // there is nothing left to play on to
    if (seek.wanted) {
        show_ended = false;
        hand_seek_to_page(seek);
    }
    return 1;
}

// A seek the page asks for (its timeline): a fresh power-on to the refresh, paused there
// when paused is 1, playing on when 0, as the player is when -1. Keys typed before it are
// handed over again, as for the arrows.
EMSCRIPTEN_KEEPALIVE void web_seek_to(double refresh, int paused)
{
    presented_to_player();
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = refresh > 0 ? static_cast<std::uint64_t>(refresh) : 0;
    seek.paused = paused < 0 ? player.paused && !show_ended : paused != 0;
    show_ended = false;
    hand_seek_to_page(seek);
}

// The one line naming the keys that matter, NUL-ended.
EMSCRIPTEN_KEEPALIVE const char* web_key_hint()
{
    return OSD_KEY_HINT;
}

// The show's length in seconds, to its last refresh.
EMSCRIPTEN_KEEPALIVE double web_show_length_s()
{
    return SHOW_LENGTH_S;
}

// The on-screen display for an overlay of width x height pixels, drawn into web_osd_rgba();
// 1 when it differs from what was drawn before, 0 when the page may keep what it has.
static std::vector<std::uint8_t> osd_rgba;

EMSCRIPTEN_KEEPALIVE int web_osd(int paused, double time_s, double refresh, int volume_percent,
                                 int muted, int no_sound, int help_shown,
                                 double since_activity_s, int width, int height)
{
    static std::vector<OsdItem> drawn;
    static int drawn_width = -1, drawn_height = -1;
    if (width <= 0 || height <= 0 || width > MAX_CANVAS_SIDE || height > MAX_CANVAS_SIDE) {
        return 0;
    }
    OsdState state;
    state.paused = paused != 0;
    state.time_s = time_s;
    state.length_s = SHOW_LENGTH_S;
    state.refresh = refresh > 0 ? static_cast<std::uint64_t>(refresh) : 0;
    state.volume_percent = volume_percent;
    state.muted = muted != 0;
    state.no_sound = no_sound != 0;
    state.help_shown = help_shown != 0;
    state.since_activity_s = since_activity_s;
    std::vector<OsdItem> items = osd_describe(state, width, height);
    if (items == drawn && width == drawn_width && height == drawn_height) return 0;
    drawn = std::move(items);
    drawn_width = width;
    drawn_height = height;
    osd_rgba.resize(static_cast<std::size_t>(width) * height * 4);
    osd_render(drawn, width, height, osd_rgba.data());
    return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_osd_rgba()
{
    return osd_rgba.data();
}

}  // extern "C"
