// progress_test.cpp - the capture's progress line.
#include "host/headless/progress.h"

#include <gtest/gtest.h>

TEST(VideoProgress, ShowsBarPercentTimesAndSpeed)
{
    EXPECT_EQ(host_progress_line(90, 180, 30),
              "record [###############...............]  50%  1:30.0 / 3:00.0  3.0x");
    EXPECT_EQ(host_progress_line(200, 180, 0),
              "record [##############################] 100%  3:20.0 / 3:00.0");
    EXPECT_EQ(host_progress_line(61.25, 0, 0), "record 1:01.2");
    // A show of seconds: tenths, so that the line moves between redraws.
    EXPECT_EQ(host_progress_line(10.75, 21.5, 4.3),
              "record [###############...............]  50%  0:10.7 / 0:21.5  2.5x");
}
