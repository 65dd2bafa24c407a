// presenter_sdl.cpp - the picture through SDL's 2D renderer: an ARGB texture of the refresh,
// blown up by whole numbers and shrunk smoothly into the 4:3 frame.
#include "host/window/presenter.h"

#include "host/picture.h"

#include <cstring>
#include <vector>

constexpr int FALLBACK_MAX_TEXTURE_SIDE = 4096;

static SDL_Renderer* renderer = nullptr;
static SDL_Texture* picture_texture = nullptr;    // the refresh as it is, scaled nearest
static SDL_Texture* prescaled_texture = nullptr;  // whole-number blow-up, scaled smoothly
static SDL_Texture* overlay_texture = nullptr;
static int picture_width = 0, picture_height = 0;
static int prescaled_width = 0, prescaled_height = 0;
static int overlay_width = 0, overlay_height = 0;
static bool targets_supported = false;
static int max_texture_width = 0, max_texture_height = 0;
static bool have_picture = false;
static std::vector<std::uint32_t> argb;  // the refresh through the DAC

static void destroy_texture(SDL_Texture** texture)
{
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
}

// A texture of the size asked, made anew only when the size changes.
static bool ensure_texture(SDL_Texture** texture, int* width, int* height, int wanted_width,
                           int wanted_height, int access, SDL_ScaleMode scale)
{
    if (*texture != nullptr && *width == wanted_width && *height == wanted_height) return true;
    destroy_texture(texture);
    *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, wanted_width,
                                 wanted_height);
    *width = *texture != nullptr ? wanted_width : 0;
    *height = *texture != nullptr ? wanted_height : 0;
    if (*texture == nullptr) return false;
    SDL_SetTextureScaleMode(*texture, scale);
    return true;
}

static bool sdl_open(SDL_Window* window, bool vsync, std::string* error)
{
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        *error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Where the display can follow the machine's own rate (adaptive sync), it does.
    if (vsync && std::strncmp(info.name, "opengl", 6) == 0) SDL_GL_SetSwapInterval(-1);
    targets_supported = SDL_RenderTargetSupported(renderer);
    max_texture_width = info.max_texture_width > 0 ? info.max_texture_width
                                                   : FALLBACK_MAX_TEXTURE_SIDE;
    max_texture_height = info.max_texture_height > 0 ? info.max_texture_height
                                                     : FALLBACK_MAX_TEXTURE_SIDE;
    return true;
}

static void sdl_upload(const RefreshPicture& picture)
{
    int width = 0, height = 0;
    host_refresh_size(picture, &width, &height);
    argb.resize(static_cast<std::size_t>(width) * height);
    host_refresh_to_argb(picture, argb.data());
    // Palettized textures are refused by today's renderers: the DAC lookup is done here.
    if (!ensure_texture(&picture_texture, &picture_width, &picture_height, width, height,
                        SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest)) {
        return;
    }
    SDL_UpdateTexture(picture_texture, nullptr, argb.data(),
                      width * static_cast<int>(sizeof(std::uint32_t)));
    have_picture = true;
}

static ScreenRect sdl_frame()
{
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    return host_frame_rect(output_width, output_height);
}

// Sharp pixels at any size: each pixel is first repeated a whole number of times (nearest),
// then the blow-up is shrunk smoothly into the 4:3 frame, so that only the edges between
// pixels are blended, never the pixels themselves.
static void sdl_draw(const WindowOverlay* overlay)
{
    const ScreenRect frame = sdl_frame();
    const SDL_Rect target{frame.x, frame.y, frame.width, frame.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (have_picture && picture_texture != nullptr) {
        const int across = host_prescale_factor(picture_width, frame.width, max_texture_width);
        const int down = host_prescale_factor(picture_height, frame.height, max_texture_height);
        const bool exact =
            picture_width * across == frame.width && picture_height * down == frame.height;
        if (!exact && targets_supported &&
            ensure_texture(&prescaled_texture, &prescaled_width, &prescaled_height,
                           picture_width * across, picture_height * down,
                           SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear) &&
            SDL_SetRenderTarget(renderer, prescaled_texture) == 0) {
            SDL_RenderCopy(renderer, picture_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, prescaled_texture, nullptr, &target);
        } else {
            SDL_RenderCopy(renderer, picture_texture, nullptr, &target);
        }
    }
    if (overlay != nullptr && overlay->argb != nullptr &&
        ensure_texture(&overlay_texture, &overlay_width, &overlay_height, overlay->width,
                       overlay->height, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeLinear)) {
        SDL_SetTextureBlendMode(overlay_texture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(overlay_texture, nullptr, overlay->argb,
                          overlay->width * static_cast<int>(sizeof(std::uint32_t)));
        SDL_RenderCopy(renderer, overlay_texture, nullptr, &target);
    }
    SDL_RenderPresent(renderer);
}

static void sdl_close()
{
    destroy_texture(&overlay_texture);
    destroy_texture(&prescaled_texture);
    destroy_texture(&picture_texture);
    picture_width = picture_height = prescaled_width = prescaled_height = 0;
    overlay_width = overlay_height = 0;
    have_picture = false;
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
}

static bool sdl_set_look(Look look)
{
    return look == Look::sharp;
}

const Presenter SDL_RENDERER_PRESENTER = {sdl_open,  sdl_upload,   sdl_draw, sdl_frame,
                                          sdl_close, sdl_set_look, nullptr};
