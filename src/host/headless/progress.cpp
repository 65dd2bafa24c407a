// progress.cpp - the progress bar: the time recorded against the show's length, redrawn in
// place.
#include "host/headless/progress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

constexpr int BAR_WIDTH = 30;

// Minutes, seconds and tenths: a show of seconds moves visibly between redraws.
static std::string clock_text(double seconds)
{
    const long tenths = static_cast<long>(std::max(0.0, seconds) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string host_progress_line(double done_seconds, double total_seconds,
                                     double elapsed_seconds)
{
    std::string line = "record ";
    if (total_seconds > 0) {
        const double fraction = std::clamp(done_seconds / total_seconds, 0.0, 1.0);
        const int filled = static_cast<int>(fraction * BAR_WIDTH);
        line += '[';
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(BAR_WIDTH - filled), '.');
        line += "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
        line += percent;
        line += "  " + clock_text(done_seconds) + " / " + clock_text(total_seconds);
    } else {
        line += clock_text(done_seconds);
    }
    if (elapsed_seconds > 0) {
        char speed[32];
        std::snprintf(speed, sizeof speed, "  %.1fx", done_seconds / elapsed_seconds);
        line += speed;
    }
    return line;
}

static bool progress_drawn = false;

void host_progress_show(const std::string& line)
{
    if (!isatty(STDERR_FILENO)) return;
    // Back to the start of the line, the new text, then clear what the old one left over.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    progress_drawn = true;
}

void host_progress_end()
{
    if (!progress_drawn) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    progress_drawn = false;
}
