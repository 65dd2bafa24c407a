// offscreen.cpp - EGL found at run time (libEGL.so.1), so that a system without it still runs
// everything but the looks that need it.
#include "host/gpu/offscreen.h"

#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdio>
#include <dlfcn.h>

constexpr const char* EGL_LIBRARY = "libEGL.so.1";

struct OffscreenLook::Egl {
    void* library = nullptr;
    PFNEGLGETPROCADDRESSPROC GetProcAddress = nullptr;
    PFNEGLGETERRORPROC GetError = nullptr;
    PFNEGLINITIALIZEPROC Initialize = nullptr;
    PFNEGLTERMINATEPROC Terminate = nullptr;
    PFNEGLBINDAPIPROC BindAPI = nullptr;
    PFNEGLCHOOSECONFIGPROC ChooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC CreateContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC DestroyContext = nullptr;
    PFNEGLMAKECURRENTPROC MakeCurrent = nullptr;
    PFNEGLGETCURRENTCONTEXTPROC GetCurrentContext = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC GetPlatformDisplay = nullptr;

    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGETINTEGERVPROC GetIntegerv = nullptr;

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0;
};

// The one EGL whose functions the look renderer's loader hands out.
static PFNEGLGETPROCADDRESSPROC current_get_proc_address = nullptr;

static void* egl_function(const char* name)
{
    return reinterpret_cast<void*>(current_get_proc_address(name));
}

OffscreenLook::OffscreenLook() = default;

OffscreenLook::~OffscreenLook()
{
    stop();
}

template <typename Function>
static bool find(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

template <typename Function>
static bool find_gl(OffscreenLook::Egl* egl, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(egl->GetProcAddress(name));
    return *function != nullptr;
}

static std::string egl_failure(OffscreenLook::Egl* egl, const char* what)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(egl->GetError()));
    return line;
}

static bool load_egl(OffscreenLook::Egl* egl, std::string* error)
{
    egl->library = dlopen(EGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (egl->library == nullptr) {
        *error = std::string("no ") + EGL_LIBRARY + " (Debian: libegl1, libgl1-mesa-dri)";
        return false;
    }
    if (!find(egl->library, "eglGetProcAddress", &egl->GetProcAddress) ||
        !find(egl->library, "eglGetError", &egl->GetError) ||
        !find(egl->library, "eglInitialize", &egl->Initialize) ||
        !find(egl->library, "eglTerminate", &egl->Terminate) ||
        !find(egl->library, "eglBindAPI", &egl->BindAPI) ||
        !find(egl->library, "eglChooseConfig", &egl->ChooseConfig) ||
        !find(egl->library, "eglCreateContext", &egl->CreateContext) ||
        !find(egl->library, "eglDestroyContext", &egl->DestroyContext) ||
        !find(egl->library, "eglMakeCurrent", &egl->MakeCurrent) ||
        !find(egl->library, "eglGetCurrentContext", &egl->GetCurrentContext)) {
        *error = std::string(EGL_LIBRARY) + " lacks EGL 1.4's functions";
        return false;
    }
    egl->GetPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        egl->GetProcAddress("eglGetPlatformDisplayEXT"));
    if (egl->GetPlatformDisplay == nullptr) {
        *error = "EGL has no platforms (eglGetPlatformDisplayEXT)";
        return false;
    }
    return true;
}

static bool make_context(OffscreenLook::Egl* egl, std::string* error)
{
    egl->display = egl->GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                           nullptr);
    EGLint major = 0, minor = 0;
    if (egl->display == EGL_NO_DISPLAY || egl->Initialize(egl->display, &major, &minor) != EGL_TRUE) {
        *error = "EGL has no display-less platform (Mesa's surfaceless): " +
                 egl_failure(egl, "eglInitialize");
        egl->display = EGL_NO_DISPLAY;
        return false;
    }
    if (egl->BindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        *error = egl_failure(egl, "eglBindAPI(OpenGL ES)");
        return false;
    }
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (egl->ChooseConfig(egl->display, config_attributes, &config, 1, &configs) != EGL_TRUE ||
        configs < 1) {
        *error = "EGL offers no OpenGL ES 3 configuration";
        return false;
    }
    const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                         EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    egl->context = egl->CreateContext(egl->display, config, EGL_NO_CONTEXT, context_attributes);
    if (egl->context == EGL_NO_CONTEXT) {
        *error = egl_failure(egl, "eglCreateContext(OpenGL ES 3.0)");
        return false;
    }
    if (egl->MakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl->context) !=
        EGL_TRUE) {
        *error = egl_failure(egl, "eglMakeCurrent without a surface");
        return false;
    }
    return true;
}

static bool make_framebuffer(OffscreenLook::Egl* egl, int width, int height, std::string* error)
{
    if (!find_gl(egl, "glGenFramebuffers", &egl->GenFramebuffers) ||
        !find_gl(egl, "glBindFramebuffer", &egl->BindFramebuffer) ||
        !find_gl(egl, "glDeleteFramebuffers", &egl->DeleteFramebuffers) ||
        !find_gl(egl, "glGenRenderbuffers", &egl->GenRenderbuffers) ||
        !find_gl(egl, "glBindRenderbuffer", &egl->BindRenderbuffer) ||
        !find_gl(egl, "glDeleteRenderbuffers", &egl->DeleteRenderbuffers) ||
        !find_gl(egl, "glRenderbufferStorage", &egl->RenderbufferStorage) ||
        !find_gl(egl, "glFramebufferRenderbuffer", &egl->FramebufferRenderbuffer) ||
        !find_gl(egl, "glCheckFramebufferStatus", &egl->CheckFramebufferStatus) ||
        !find_gl(egl, "glGetIntegerv", &egl->GetIntegerv)) {
        *error = "OpenGL ES lacks framebuffer objects";
        return false;
    }
    GLint largest = 0;
    egl->GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest) {
        char line[128];
        std::snprintf(line, sizeof line, "%d x %d is larger than OpenGL ES draws (%d a side)",
                      width, height, static_cast<int>(largest));
        *error = line;
        return false;
    }
    egl->GenRenderbuffers(1, &egl->colour);
    egl->BindRenderbuffer(GL_RENDERBUFFER, egl->colour);
    egl->RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    egl->GenFramebuffers(1, &egl->framebuffer);
    egl->BindFramebuffer(GL_FRAMEBUFFER, egl->framebuffer);
    egl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 egl->colour);
    if (egl->CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "OpenGL ES cannot draw into a framebuffer of that size";
        return false;
    }
    return true;
}

bool OffscreenLook::start(int width, int height, std::string* error)
{
    stop();
    egl = std::make_unique<Egl>();
    std::string reason;
    bool made = load_egl(egl.get(), &reason) && make_context(egl.get(), &reason) &&
                make_framebuffer(egl.get(), width, height, &reason);
    if (made) {
        current_get_proc_address = egl->GetProcAddress;
        made = renderer.start(egl_function, false, &reason);
    }
    if (!made) {
        *error = "no OpenGL without a display: " + reason;
        stop();
        return false;
    }
    picture_width = width;
    picture_height = height;
    // Another thread may render: the context is free until then.
    egl->MakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return true;
}

bool OffscreenLook::render(const RefreshPicture& picture, Look look, std::uint32_t* argb,
                           std::string* error)
{
    if (!egl || !renderer.started()) {
        *error = "the picture's OpenGL is not started";
        return false;
    }
    if (egl->GetCurrentContext() != egl->context &&
        egl->MakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl->context) !=
            EGL_TRUE) {
        *error = egl_failure(egl.get(), "eglMakeCurrent");
        return false;
    }
    egl->BindFramebuffer(GL_FRAMEBUFFER, egl->framebuffer);
    renderer.upload(picture);
    renderer.draw(look, picture_width, picture_height);
    renderer.read_argb(picture_width, picture_height, argb);
    return true;
}

void OffscreenLook::stop()
{
    if (!egl) return;
    if (egl->display != EGL_NO_DISPLAY) {
        const bool current =
            egl->context != EGL_NO_CONTEXT &&
            (egl->GetCurrentContext() == egl->context ||
             egl->MakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl->context) ==
                 EGL_TRUE);
        if (current) {
            renderer.stop();
            if (egl->framebuffer != 0) egl->DeleteFramebuffers(1, &egl->framebuffer);
            if (egl->colour != 0) egl->DeleteRenderbuffers(1, &egl->colour);
            egl->MakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (egl->context != EGL_NO_CONTEXT) egl->DestroyContext(egl->display, egl->context);
        egl->Terminate(egl->display);
    }
    renderer.forget();  // its objects went with the context
    // The library stays loaded: Mesa's threads may still be winding down.
    egl.reset();
    picture_width = picture_height = 0;
}
