// present_schedule_test.cpp - which refresh each refresh of a simulated display shows.
#include "host/present_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double MACHINE_HZ = 25175000.0 / (800 * 449);
constexpr double PICTURE_OFFSET = 414.0 / 449;  // a refresh is complete at the end of line 413

double refresh_complete_s(std::int64_t number)
{
    return (static_cast<double>(number) + PICTURE_OFFSET) / MACHINE_HZ;
}

struct Shown {
    std::int64_t number;
    double at_s;  // the display refresh that showed it
};

// Ten seconds of a display refreshing every period_s (0: adaptive sync, a refresh whenever
// the machine completes one), the machine offering each refresh when it is complete.
std::vector<Shown> simulate(double period_s)
{
    PresentSchedule schedule;
    std::vector<Shown> shown;
    std::int64_t next_offer = 0;
    int slots_in_use[3] = {0, 0, 0};
    for (int display = 1;; ++display) {
        const double at = period_s > 0 ? display * period_s : refresh_complete_s(next_offer);
        if (at > 10.0) break;
        while (refresh_complete_s(next_offer) <= at + 1e-12) {
            // The machine only ever draws into the slot the display is not showing.
            EXPECT_NE(schedule.filling, schedule.shown);
            present_offer(schedule, next_offer++);
        }
        int slot = -1;
        if (present_take(schedule, &slot)) {
            ++slots_in_use[slot];
            shown.push_back({schedule.shown_number, at});
        }
    }
    return shown;
}

TEST(PresentSchedule, FastDisplaysShowEveryRefreshOnceOnTheFirstDisplayRefreshAfterIt)
{
    const double rates[] = {75, 120, 144};
    for (const double hz : rates) {
        SCOPED_TRACE(hz);
        const std::vector<Shown> shown = simulate(1 / hz);
        ASSERT_GT(shown.size(), 690u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            ASSERT_EQ(shown[i].number, static_cast<std::int64_t>(i)) << "none dropped";
            const double wait = shown[i].at_s - refresh_complete_s(shown[i].number);
            ASSERT_GE(wait, -1e-9);
            ASSERT_LT(wait, 1 / hz) << "refresh " << i;
        }
    }
}

TEST(PresentSchedule, AdaptiveSyncShowsEveryRefreshAtItsOwnTime)
{
    const std::vector<Shown> shown = simulate(0);
    ASSERT_GT(shown.size(), 690u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].number, static_cast<std::int64_t>(i));
        ASSERT_NEAR(shown[i].at_s, refresh_complete_s(shown[i].number), 1e-9);
    }
}

// A 60 Hz display, or a present so slow (15 ms) that it paces the display: the newest
// refresh each time, in order, the dropped ones spread evenly.
TEST(PresentSchedule, SlowDisplaysDropRefreshesEvenlyAndNeverGoBack)
{
    const struct {
        const char* name;
        double period_s;
    } cases[] = {{"60 Hz", 1 / 60.0}, {"15 ms a present", 0.015}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Shown> shown = simulate(c.period_s);
        std::vector<std::int64_t> drops;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            const std::int64_t step = shown[i].number - shown[i - 1].number;
            ASSERT_GE(step, 1) << "in order, never twice";
            ASSERT_LE(step, 2) << "never two in a row dropped";
            if (step == 2) drops.push_back(shown[i].number - 1);
        }
        // As many shown as the display has refreshes; the drops as far apart each time,
        // give or take one.
        const double expected_drops = 10 * (MACHINE_HZ - 1 / c.period_s);
        EXPECT_NEAR(static_cast<double>(drops.size()), expected_drops, 2.0);
        const double spacing = MACHINE_HZ / (MACHINE_HZ - 1 / c.period_s);
        for (std::size_t i = 1; i < drops.size(); ++i) {
            const double apart = static_cast<double>(drops[i] - drops[i - 1]);
            ASSERT_LE(std::fabs(apart - spacing), 1.0) << "drop " << i;
        }
    }
}

TEST(PresentSchedule, AfterARestartTheFirstRefreshIsShownAgainAndOldOnesAreRefused)
{
    PresentSchedule schedule;
    int slot = -1;
    present_offer(schedule, 40);
    ASSERT_TRUE(present_take(schedule, &slot));
    present_offer(schedule, 39);
    EXPECT_FALSE(present_take(schedule, &slot)) << "older than what is shown";
    present_restart(schedule);
    present_offer(schedule, 0);
    ASSERT_TRUE(present_take(schedule, &slot));
    EXPECT_EQ(schedule.shown_number, 0);
    EXPECT_FALSE(present_take(schedule, &slot)) << "nothing new";
}

}  // namespace
