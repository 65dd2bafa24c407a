// player_test.cpp - the player's keys, seeks and replayed keys.
#include "host/player.h"
#include "pc/machine_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct KeyCase {
    const char* name;
    std::vector<std::uint8_t> codes;
    bool taken;
};

TEST(Player, TakesItsOwnKeysUpAndDownAndLeavesTheRestToTheMachine)
{
    const KeyCase cases[] = {
        {"Space", {0x39}, true},          {"Space up", {0xB9}, true},
        {"P", {0x19}, true},              {".", {0x34}, true},
        {",", {0x33}, true},              {"right arrow", {0xE0, 0x4D}, true},
        {"left arrow up", {0xE0, 0xCB}, true}, {"Page Down", {0xE0, 0x51}, true},
        {"Page Up", {0xE0, 0x49}, true},  {"Home", {0xE0, 0x47}, true},
        {"Esc", {0x01}, false},           {"Esc up", {0x81}, false},
        {"keypad 6", {0x4D}, false},      {"keypad 7", {0x47}, false},
        {"Enter", {0x1C}, false},         {"right Ctrl", {0xE0, 0x1D}, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Player player;
        PlayerSeek seek;
        EXPECT_EQ(player_take_key(player, c.codes.data(), static_cast<int>(c.codes.size()), &seek),
                  c.taken);
    }
}

PlayerSeek press(Player& player, std::vector<std::uint8_t> codes)
{
    PlayerSeek seek;
    EXPECT_TRUE(player_take_key(player, codes.data(), static_cast<int>(codes.size()), &seek));
    return seek;
}

TEST(Player, PauseStepsAndJumpsAskForTheRightRefresh)
{
    Player player;
    player.shown_refresh = 864;
    EXPECT_FALSE(press(player, {0x34}).wanted) << "no step while playing";
    EXPECT_FALSE(press(player, {0x39}).wanted);
    EXPECT_TRUE(player.paused);
    EXPECT_FALSE(press(player, {0xB9}).wanted) << "a release does nothing";
    EXPECT_TRUE(player.paused);

    const struct {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::uint64_t target;
    } seeks[] = {
        {"step on", {0x34}, 865},           {"step back", {0x33}, 863},
        {"5 s on", {0xE0, 0x4D}, 864 + 350}, {"5 s back", {0xE0, 0x4B}, 864 - 350},
        {"30 s on", {0xE0, 0x51}, 864 + 2103}, {"30 s back, not before 0", {0xE0, 0x49}, 0},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.name);
        const PlayerSeek seek = press(player, s.codes);
        EXPECT_TRUE(seek.wanted);
        EXPECT_EQ(seek.target_refresh, s.target);
        EXPECT_TRUE(seek.paused) << "a paused player stays paused";
    }
    const PlayerSeek again = press(player, {0xE0, 0x47});
    EXPECT_TRUE(again.wanted);
    EXPECT_EQ(again.target_refresh, 0u);
    EXPECT_FALSE(again.paused) << "Home plays";
}

std::vector<std::uint8_t> sent;
void send(std::uint8_t code)
{
    sent.push_back(code);
}

TEST(Player, ASeekBackForgetsLaterKeysReplaysTheRestAndShowsFromItsTarget)
{
    Player player;
    player_keep_key(player, 1000000000, 0x01);  // Esc at 1 s and 3 s
    player_keep_key(player, 2000000000, 0x81);
    player_keep_key(player, 3000000000, 0x01);
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = 140;  // about 2.01 s
    seek.paused = true;
    player_begin_seek(player, seek);
    ASSERT_EQ(player.keys.size(), 2u);

    sent.clear();
    player_replay_keys(player, 999999999, send);
    EXPECT_TRUE(sent.empty());
    player_replay_keys(player, 1500000000, send);
    player_replay_keys(player, 5000000000, send);
    EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x01, 0x81}));

    EXPECT_FALSE(player_refresh(player, 139, 1990000000));
    EXPECT_TRUE(player_refresh(player, 140, 2004000000));
    EXPECT_FALSE(player.seeking);
    EXPECT_TRUE(player.paused);
    EXPECT_EQ(player_paused_title(player), "paused at 2.00 s, refresh 140");
    EXPECT_TRUE(player_refresh(player, 141, 2018000000));
}

// The captures keep the refreshes whose picture time, as the machine's clock gives it, is at or
// after --from; the window starts its seek at player_first_refresh_at. They agree for every
// time, exactly at a picture time, a nanosecond either side, and between.
TEST(Player, TheWindowStartsFromTheRefreshTheCapturesStartFrom)
{
    const auto picture_ns = [](std::uint64_t number) {
        return clock_ns_from_units(clock_picture_time(number));
    };
    // A plain search from a little before a rough guess.
    const auto captures_first = [&](std::int64_t from_ns) {
        const double guess = static_cast<double>(from_ns) * 25175000.0 / 359200 / 1e9 - 10;
        std::uint64_t number = guess > 0 ? static_cast<std::uint64_t>(guess) : 0;
        while (picture_ns(number) < from_ns) ++number;
        return number;
    };
    EXPECT_EQ(player_first_refresh_at(21344000000), 1495u);
    EXPECT_EQ(captures_first(21344000000), 1495u);
    EXPECT_EQ(player_first_refresh_at(0), 0u);
    EXPECT_EQ(player_first_refresh_at(-5), 0u);
    int differing = 0;
    for (std::uint64_t number = 0; number < 200000; ++number) {
        const std::int64_t at = picture_ns(number);
        if (vga_picture_time_ns(number) != at) ++differing;
        // Refreshes are 14 ms apart: a time up to a picture's is that refresh's, and one after
        // it, even by a nanosecond, the next one's.
        const std::int64_t times[] = {at - 1, at, at + 1, at + 7134000};
        for (const std::int64_t time : times) {
            if (time < 0) continue;
            const std::uint64_t want = time <= at ? number : number + 1;
            if (player_first_refresh_at(time) != want) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    for (std::int64_t time = 0; time < 36000000000000; time += 9999999937) {
        EXPECT_EQ(player_first_refresh_at(time), captures_first(time)) << time;
    }
}

}  // namespace
