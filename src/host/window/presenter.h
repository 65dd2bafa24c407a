// presenter.h - what draws the window's picture: a record of calls, so that a renderer of
// another kind can stand beside the SDL renderer's.
#pragma once

#include "host/look.h"
#include "host/scale.h"
#include "pc/host.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// An image drawn over the picture's 4:3 frame, stretched to it and blended by its alpha:
// ARGB8888, not premultiplied, row by row. Never part of the picture itself (screenshots and
// captures do not see it).
struct WindowOverlay {
    const std::uint32_t* argb = nullptr;
    int width = 0, height = 0;
};

// All calls on the first thread, between open and close.
struct Presenter {
    // False with one line in *error when it cannot draw into the window.
    bool (*open)(SDL_Window* window, bool vsync, std::string* error);
    // The refresh to show from now on (its pointers are valid during the call only).
    void (*upload)(const RefreshPicture& picture);
    // Draws the refresh last uploaded (black before the first) with the overlay over it when
    // there is one, and presents; with vsync, waits for the display's next refresh.
    void (*draw)(const WindowOverlay* overlay);
    // Where the 4:3 frame stands in the window's drawable pixels.
    ScreenRect (*frame)();
    void (*close)();
    // The look from the next draw on; false when this presenter cannot draw it.
    bool (*set_look)(Look look);
    // The picture as drawn, without the overlay, in the frame's size: ARGB8888, top row
    // first. Null where the presenter cannot read back (screenshots then scale the refresh).
    bool (*read_picture)(std::vector<std::uint32_t>* argb, int* width, int* height);
};

// SDL's 2D renderer: the DAC lookup on the processor, sharp pixels at any size.
extern const Presenter SDL_RENDERER_PRESENTER;

// OpenGL 3.3 core or OpenGL ES 3.0 through SDL: the DAC lookup and the looks on the GPU. The
// window must have been made with SDL_WINDOW_OPENGL.
extern const Presenter OPENGL_PRESENTER;
