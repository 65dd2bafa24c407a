// presenter_gl.cpp - the picture through an OpenGL context of SDL's: the refresh goes up as
// indices and palette, and the look's shader scales it on the GPU.
#include "host/gpu/look_renderer.h"
#include "host/window/presenter.h"

// Shows the machine's refreshes through an OpenGL context made by SDL, handing each refresh to a
// LookRenderer that scales it with the chosen look's shader. The window, context, renderer and
// look here are shared by every call, so gl_open must succeed before the others. The open checks
// the window, makes a context, sets the swap interval and starts the renderer. gl_draw and
// gl_read_picture both size from the drawable pixels: the first draws the overlay and swaps, the
// second renders the picture alone into ARGB.
static SDL_Window* gl_window = nullptr;
static SDL_GLContext context = nullptr;
static LookRenderer renderer;
static Look look = Look::sharp;

static void* gl_function(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

// Desktop OpenGL 3.3 core first, then OpenGL ES 3.0.
static bool make_context(SDL_Window* window, bool* desktop)
{
    const struct {
        int profile, major, minor;
        bool desktop;
    } wanted[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, true},
                  {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, false}};
    // Attributes are set before each try; the first context SDL creates wins, and when both fail
    // SDL_GetError holds the last failure.
    for (const auto& kind : wanted) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
        context = SDL_GL_CreateContext(window);
        if (context != nullptr) {
            *desktop = kind.desktop;
            return true;
        }
    }
    return false;
}

static bool gl_open(SDL_Window* window, bool vsync, std::string* error)
{
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        *error = "the window was made without OpenGL";
        return false;
    }
    bool desktop = true;
    if (!make_context(window, &desktop)) {
        *error = std::string("no OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError();
        return false;
    }
    // The swap interval and the renderer's start act on the current context, so it is made current
    // first.
    SDL_GL_MakeCurrent(window, context);
    // Where the display can follow the machine's own rate (adaptive sync), it does.
    if (!vsync || SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    // A failed start deletes the context, so gl_window stays null and a later open begins clean.
    if (!renderer.start(gl_function, desktop, error)) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
        return false;
    }
    gl_window = window;
    return true;
}

static void gl_upload(const RefreshPicture& picture)
{
    renderer.upload(picture);
}

static void drawable_size(int* width, int* height)
{
    SDL_GL_GetDrawableSize(gl_window, width, height);
}

static ScreenRect gl_frame()
{
    int width = 0, height = 0;
    drawable_size(&width, &height);
    return host_frame_rect(width, height);
}

static void gl_draw(const WindowOverlay* overlay)
{
    int width = 0, height = 0;
    drawable_size(&width, &height);
    renderer.draw(look, width, height);
    if (overlay != nullptr && overlay->argb != nullptr) {
        renderer.draw_overlay(overlay->argb, overlay->width, overlay->height, width, height);
    }
    SDL_GL_SwapWindow(gl_window);
}

static void gl_close()
{
    renderer.stop();
    if (context != nullptr) SDL_GL_DeleteContext(context);
    context = nullptr;
    gl_window = nullptr;
}

static bool gl_set_look(Look chosen)
{
    // Every look is taken, so cycling looks never fails with this presenter.
    look = chosen;
    return true;
}

// What the window shows of the picture, at the frame's size in the window.
static bool gl_read_picture(std::vector<std::uint32_t>* argb, int* width, int* height)
{
    const ScreenRect frame = gl_frame();
    // A zero-size drawable, as in a minimized window, reads nothing.
    if (frame.width < 1 || frame.height < 1) return false;
    argb->resize(static_cast<std::size_t>(frame.width) * frame.height);
    if (!renderer.draw_to_argb(look, frame.width, frame.height, argb->data())) return false;
    *width = frame.width;
    *height = frame.height;
    return true;
}

// The order follows Presenter's fields: open, upload, draw, frame, close, set_look, read_picture.
const Presenter OPENGL_PRESENTER = {gl_open,  gl_upload,   gl_draw,        gl_frame,
                                    gl_close, gl_set_look, gl_read_picture};
