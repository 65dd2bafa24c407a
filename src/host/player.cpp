// player.cpp - the player's keys, its seeks and the keys it replays.
#include "host/player.h"

#include "pc/vga_timing.h"

#include <cstdio>

constexpr std::uint8_t EXTENDED_PREFIX = 0xE0;
constexpr std::uint8_t BREAK_BIT = 0x80;

enum PlayerAction {
    PLAY_PAUSE,
    STEP_FORWARD,
    STEP_BACK,
    JUMP_FORWARD_5,
    JUMP_BACK_5,
    JUMP_FORWARD_30,
    JUMP_BACK_30,
    PLAY_AGAIN,
};

struct PlayerKey {
    bool extended;
    std::uint8_t make_code;
    PlayerAction action;
};

// The keypad's keys (the same codes without E0h) stay the machine's.
constexpr PlayerKey PLAYER_KEYS[] = {
    {false, 0x39, PLAY_PAUSE},       // Space
    {false, 0x19, PLAY_PAUSE},       // P
    {false, 0x34, STEP_FORWARD},     // .
    {false, 0x33, STEP_BACK},        // ,
    {true, 0x4D, JUMP_FORWARD_5},    // right arrow
    {true, 0x4B, JUMP_BACK_5},       // left arrow
    {true, 0x51, JUMP_FORWARD_30},   // Page Down
    {true, 0x49, JUMP_BACK_30},      // Page Up
    {true, 0x47, PLAY_AGAIN},        // Home
};

static PlayerSeek seek_to(std::uint64_t target, bool paused)
{
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = target;
    seek.paused = paused;
    return seek;
}

static PlayerSeek jump(const Player& player, int seconds)
{
    const std::uint64_t distance =
        vga_refreshes_in_seconds(static_cast<std::uint64_t>(seconds < 0 ? -seconds : seconds));
    std::uint64_t target = player.shown_refresh + distance;
    if (seconds < 0) target = player.shown_refresh > distance ? player.shown_refresh - distance : 0;
    return seek_to(target, player.paused);
}

static PlayerSeek act(Player& player, PlayerAction action)
{
    switch (action) {
    case PLAY_PAUSE:
        player.paused = !player.paused;
        return PlayerSeek{};
    case STEP_FORWARD:
        if (!player.paused) return PlayerSeek{};
        return seek_to(player.shown_refresh + 1, true);
    case STEP_BACK:
        if (!player.paused || player.shown_refresh == 0) return PlayerSeek{};
        return seek_to(player.shown_refresh - 1, true);
    case JUMP_FORWARD_5:
        return jump(player, 5);
    case JUMP_BACK_5:
        return jump(player, -5);
    case JUMP_FORWARD_30:
        return jump(player, 30);
    case JUMP_BACK_30:
        return jump(player, -30);
    case PLAY_AGAIN: {
        player.keys.clear();
        PlayerSeek fresh = seek_to(0, false);
        fresh.play_again = true;
        return fresh;
    }
    }
    return PlayerSeek{};
}

bool player_take_key(Player& player, const std::uint8_t* codes, int count, PlayerSeek* seek)
{
    *seek = PlayerSeek{};
    const bool extended = count == 2 && codes[0] == EXTENDED_PREFIX;
    if (count != (extended ? 2 : 1)) return false;
    const std::uint8_t code = codes[count - 1];
    for (const PlayerKey& key : PLAYER_KEYS) {
        if (key.extended != extended || key.make_code != (code & ~BREAK_BIT)) continue;
        if ((code & BREAK_BIT) == 0) *seek = act(player, key.action);
        return true;
    }
    return false;
}

void player_keep_key(Player& player, std::int64_t time_ns, std::uint8_t scan_code)
{
    player.keys.push_back(KeyEvent{time_ns, scan_code});
    player.next_replayed = player.keys.size();
}

void player_begin_seek(Player& player, const PlayerSeek& seek)
{
    const std::int64_t target_ns = vga_picture_time_ns(seek.target_refresh);
    std::vector<KeyEvent>& keys = player.keys;
    while (!keys.empty() && keys.back().time_ns > target_ns) keys.pop_back();
    player.next_replayed = 0;
    player.seeking = true;
    player.target_refresh = seek.target_refresh;
    player.pause_at_target = seek.paused;
}

void player_replay_keys(Player& player, std::int64_t time_ns,
                        void (*send)(std::uint8_t scan_code))
{
    while (player.next_replayed < player.keys.size() &&
           player.keys[player.next_replayed].time_ns <= time_ns) {
        send(player.keys[player.next_replayed++].scan_code);
    }
}

bool player_refresh(Player& player, std::uint64_t number, std::int64_t time_ns)
{
    if (player.seeking && number < player.target_refresh) return false;
    if (player.seeking) {
        player.seeking = false;
        player.paused = player.pause_at_target;
    }
    player.shown_refresh = number;
    player.shown_time_ns = time_ns;
    return true;
}

std::uint64_t player_first_refresh_at(std::int64_t time_ns)
{
    return vga_first_refresh_at(time_ns < 0 ? 0 : time_ns);
}

std::string player_paused_title(const Player& player)
{
    char text[64];
    std::snprintf(text, sizeof text, "paused at %.2f s, refresh %llu",
                  static_cast<double>(player.shown_time_ns) / 1e9,
                  static_cast<unsigned long long>(player.shown_refresh));
    return text;
}
