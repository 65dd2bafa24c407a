// player.h - the player's controls, the same in every host: pause, step, jump, play again,
// and the user's keys to the machine, kept so that a jump back can replay them.
#pragma once

#include "host/key_script.h"

#include <cstdint>
#include <string>
#include <vector>

// What a host does after a key: nothing, or power on a fresh machine that runs in virtual
// time to target_refresh and shows it, then plays on or stays paused there.
struct PlayerSeek {
    bool wanted = false;
    std::uint64_t target_refresh = 0;
    bool paused = false;
    bool play_again = false;  // Home: a fresh start the user asked for, not a jump
};

struct Player {
    bool paused = false;
    std::uint64_t shown_refresh = 0;  // the refresh on the screen
    std::int64_t shown_time_ns = 0;   // its time on the machine's clock
    // The user's keys to the machine at the machine's time they arrived; after a seek they
    // are handed over again at those times, up to the target.
    std::vector<KeyEvent> keys;
    std::size_t next_replayed = 0;
    // The seek under way: refreshes before the target are not shown.
    bool seeking = false;
    std::uint64_t target_refresh = 0;
    bool pause_at_target = false;
};

// The player's keys by their scan codes (set 1), so that every host reads them the same way:
// Space or P pause and resume; while paused, . steps one refresh on and , one back; the grey
// right and left arrows jump 5 s, Page Down and Page Up 30 s; Home plays again from
// power-on. True when the bytes are one of those keys, pressed or released: they are the
// player's and never reach the machine. `seek` says what to do.
bool player_take_key(Player& player, const std::uint8_t* codes, int count, PlayerSeek* seek);

// A key for the machine arrived at time_ns: kept for replay.
void player_keep_key(Player& player, std::int64_t time_ns, std::uint8_t scan_code);

// A fresh power-on for `seek`: keys after the target are forgotten (a new future starts
// there), the rest will be handed over again from the start.
void player_begin_seek(Player& player, const PlayerSeek& seek);

// At a poll of a fresh power-on: hands the kept keys due by time_ns to send.
void player_replay_keys(Player& player, std::int64_t time_ns,
                        void (*send)(std::uint8_t scan_code));

// A refresh came: false when it is before the seek's target and not to be shown. At the
// target the seek is over and the player plays on or pauses.
bool player_refresh(Player& player, std::uint64_t number, std::int64_t time_ns);

// The first refresh whose picture is taken at or after time_ns.
std::uint64_t player_first_refresh_at(std::int64_t time_ns);

// "paused at 12.34 s, refresh 864"
std::string player_paused_title(const Player& player);
