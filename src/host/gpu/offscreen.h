// offscreen.h - pictures with a look drawn by OpenGL ES without a display (EGL, Mesa's
// surfaceless platform, its software renderer where there is no GPU), for captures.
#pragma once

#include "host/gpu/look_renderer.h"

#include <cstdint>
#include <memory>
#include <string>

// A class: it owns the EGL display, context and the picture's framebuffer.
class OffscreenLook {
public:
    OffscreenLook();
    ~OffscreenLook();
    OffscreenLook(const OffscreenLook&) = delete;
    OffscreenLook& operator=(const OffscreenLook&) = delete;

    // Loads EGL, makes a context and a width x height framebuffer. False with one line in
    // *error (no EGL library, no platform without a display, no OpenGL ES 3, ...).
    bool start(int width, int height, std::string* error);
    // The refresh drawn with the look into argb (width x height ARGB8888, top row first).
    // The context moves to the calling thread if it was not current there. False with one
    // line in *error.
    bool render(const RefreshPicture& picture, Look look, std::uint32_t* argb,
                std::string* error);
    // Frees everything; from the thread that rendered last, or before the first render.
    void stop();

    int width() const { return picture_width; }
    int height() const { return picture_height; }
    struct Egl;

private:
    std::unique_ptr<Egl> egl;
    LookRenderer renderer;
    int picture_width = 0, picture_height = 0;
};
