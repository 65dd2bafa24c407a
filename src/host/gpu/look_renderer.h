// look_renderer.h - a refresh drawn with a look by OpenGL (3.3 core or ES 3.0) into the
// framebuffer in use, and read back.
#pragma once

#include "host/look.h"
#include "pc/host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How OpenGL's functions are found in the context that is current: SDL_GL_GetProcAddress,
// eglGetProcAddress.
using GlFunctionLoader = void* (*)(const char* name);

// A class: it owns OpenGL objects, which only the context they were made in can free.
// Every call needs that context current on the calling thread.
class LookRenderer {
public:
    LookRenderer();
    ~LookRenderer();  // frees nothing on the GPU: call stop() while the context is current
    LookRenderer(const LookRenderer&) = delete;
    LookRenderer& operator=(const LookRenderer&) = delete;

    // Loads the functions, compiles the look's shaders (desktop: GLSL 3.30 core; otherwise
    // GLSL ES 3.00) and makes the picture's textures. False with one line in *error.
    bool start(GlFunctionLoader loader, bool desktop, std::string* error);
    // The refresh's pixels and palette go up to the GPU.
    void upload(const RefreshPicture& picture);
    // Draws the last refresh uploaded into the framebuffer bound for drawing, output_width x
    // output_height: the 4:3 frame in the middle, black bars around it.
    void draw(Look look, int output_width, int output_height);
    // ARGB8888 pixels (straight alpha) stretched over the frame of an output of that size
    // and blended by their alpha: what a window shows over the picture.
    void draw_overlay(const std::uint32_t* argb, int width, int height, int output_width,
                      int output_height);
    // The framebuffer bound for reading as ARGB8888 (alpha FFh), top row first; argb holds
    // width x height.
    void read_argb(int width, int height, std::uint32_t* argb);
    // The last refresh uploaded drawn into a framebuffer of its own, width x height, and read
    // back (as read_argb); the framebuffer bound before stays bound. False when OpenGL
    // cannot make one that size.
    bool draw_to_argb(Look look, int width, int height, std::uint32_t* argb);
    // Frees the program and textures.
    void stop();
    // Lets go of them without OpenGL calls: their context is gone.
    void forget();

    bool started() const;
    struct Gl;  // the functions and objects

private:
    std::unique_ptr<Gl> gl;
    std::vector<std::uint8_t> indices, palette, rows;
};
