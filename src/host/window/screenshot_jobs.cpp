// screenshot_jobs.cpp - F12 in the window: the picture on the screen saved on a thread of its
// own, and the title saying where it went.
#include "host/window/screenshot.h"
#include "host/window/window_parts.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

// One screenshot being saved beside the show: scaling and encoding take longer than a
// refresh, so they run on a thread of their own over a copy of the picture.
struct ScreenshotJob {
    std::vector<std::uint32_t> argb;
    int width = 0, height = 0, first_number = 1;
    int saved_width = SCREENSHOT_WIDTH, saved_height = SCREENSHOT_HEIGHT;
    bool saved = false;
    int number = 0;
    std::string path, error;
    std::atomic<bool> done{false};
    std::thread worker;
};

static std::vector<std::unique_ptr<ScreenshotJob>> screenshot_jobs;
static int next_screenshot_number = 1;
static std::string screenshot_folder;  // set before the window opens

void host_set_screenshot_folder(const std::string& folder)
{
    screenshot_folder = folder;
}

static void save_screenshot(ScreenshotJob* job)
{
    job->saved = host_save_screenshot_at(job->argb.data(), job->width, job->height,
                                         job->saved_width, job->saved_height, screenshot_folder,
                                         job->first_number, &job->path, &job->number,
                                         &job->error);
    job->done = true;
}

void screenshot_start(SDL_Window* window)
{
    auto job = std::make_unique<ScreenshotJob>();
    // What the window shows, at its size, where the presenter can read it back; otherwise
    // the refresh scaled as recordings are.
    if (present_drawn_argb(&job->argb, &job->width, &job->height)) {
        job->saved_width = job->width;
        job->saved_height = job->height;
    } else if (!present_shown_argb(&job->argb, &job->width, &job->height)) {
        window_show_title_message(window, "no picture to save yet");
        return;
    }
    job->first_number = next_screenshot_number++;
    job->worker = std::thread(save_screenshot, job.get());
    screenshot_jobs.push_back(std::move(job));
}

static std::string current_folder()
{
    std::vector<char> name(4096);
    if (getcwd(name.data(), name.size()) == nullptr) return ".";
    return name.data();
}

void screenshot_collect(SDL_Window* window, bool wait)
{
    for (std::size_t i = 0; i < screenshot_jobs.size();) {
        ScreenshotJob& job = *screenshot_jobs[i];
        if (!wait && !job.done) {
            ++i;
            continue;
        }
        job.worker.join();
        if (job.saved) {
            if (job.number >= next_screenshot_number) next_screenshot_number = job.number + 1;
            if (window != nullptr) {
                const std::string where =
                    job.path[0] == '/' ? job.path : current_folder() + "/" + job.path;
                window_show_title_message(window, "screenshot saved as " + where);
            }
        } else {
            std::fprintf(stderr, "window: screenshot: %s\n", job.error.c_str());
            if (window != nullptr) {
                window_show_title_message(window, "cannot save a screenshot: " + job.error);
            }
        }
        screenshot_jobs.erase(screenshot_jobs.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
