// look_renderer.cpp - the look's shaders over OpenGL, through functions looked up at run time
// so that the program starts, and draws the way it did, where there is no OpenGL at all.
#include "host/gpu/look_renderer.h"

#include "host/gpu/look_shader.h"
#include "host/picture.h"
#include "host/scale.h"
#include "host/text_render.h"

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstring>

constexpr int PALETTE_TEXTURE_BYTES = PALETTE_ENTRIES * 4;

struct LookRenderer::Gl {
    PFNGLGETSTRINGPROC GetString;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM2IPROC Uniform2i;
    PFNGLUNIFORM4IPROC Uniform4i;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXSUBIMAGE2DPROC TexSubImage2D;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLDISABLEPROC Disable;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLREADPIXELSPROC ReadPixels;

    GLuint program = 0, vertex_array = 0;
    GLuint textures[2] = {0, 0};  // indices, palette
    GLint source_size = -1, scan_repeat = -1, frame = -1, look = -1;
    int texture_width = 0, texture_height = 0;
    bool graphics = true;
};

LookRenderer::LookRenderer() = default;
LookRenderer::~LookRenderer() = default;

bool LookRenderer::started() const
{
    return gl != nullptr && gl->program != 0;
}

template <typename Function>
static bool load(GlFunctionLoader loader, const char* name, Function* function,
                 std::string* missing)
{
    *function = reinterpret_cast<Function>(loader(name));
    if (*function == nullptr && missing->empty()) *missing = name;
    return *function != nullptr;
}

static bool load_functions(GlFunctionLoader loader, LookRenderer::Gl* gl, std::string* error)
{
    std::string missing;
#define LOAD(name) load(loader, "gl" #name, &gl->name, &missing)
    LOAD(GetString); LOAD(CreateShader); LOAD(ShaderSource); LOAD(CompileShader);
    LOAD(GetShaderiv); LOAD(GetShaderInfoLog); LOAD(DeleteShader); LOAD(CreateProgram);
    LOAD(AttachShader); LOAD(LinkProgram); LOAD(GetProgramiv); LOAD(GetProgramInfoLog);
    LOAD(DeleteProgram); LOAD(UseProgram); LOAD(GetUniformLocation); LOAD(Uniform1i);
    LOAD(Uniform2i); LOAD(Uniform4i); LOAD(GenTextures); LOAD(DeleteTextures);
    LOAD(BindTexture); LOAD(ActiveTexture); LOAD(TexParameteri); LOAD(TexImage2D);
    LOAD(TexSubImage2D); LOAD(PixelStorei); LOAD(GenVertexArrays); LOAD(BindVertexArray);
    LOAD(DeleteVertexArrays); LOAD(Viewport); LOAD(ClearColor); LOAD(Clear); LOAD(Disable);
    LOAD(DrawArrays); LOAD(ReadPixels);
#undef LOAD
    if (!missing.empty()) {
        *error = "OpenGL has no " + missing;
        return false;
    }
    return true;
}

static GLuint compile(LookRenderer::Gl* gl, GLenum stage, const char* header,
                      std::string* error)
{
    const GLuint shader = gl->CreateShader(stage);
    const char* parts[2] = {header, LOOK_SHADER_SOURCE};
    gl->ShaderSource(shader, 2, parts, nullptr);
    gl->CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl->GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = "";
        gl->GetShaderInfoLog(shader, sizeof log, nullptr, log);
        *error = std::string("the look's shader does not compile: ") + log;
        while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) {
            error->pop_back();
        }
        gl->DeleteShader(shader);
        return 0;
    }
    return shader;
}

static bool make_program(LookRenderer::Gl* gl, bool desktop, std::string* error)
{
    const char* version = desktop ? "#version 330 core\n" : "#version 300 es\n";
    const std::string vertex_header = std::string(version) + "#define VERTEX\n";
    const std::string fragment_header = std::string(version) + "#define FRAGMENT\n";
    const GLuint vertex = compile(gl, GL_VERTEX_SHADER, vertex_header.c_str(), error);
    if (vertex == 0) return false;
    const GLuint fragment = compile(gl, GL_FRAGMENT_SHADER, fragment_header.c_str(), error);
    if (fragment == 0) {
        gl->DeleteShader(vertex);
        return false;
    }
    gl->program = gl->CreateProgram();
    gl->AttachShader(gl->program, vertex);
    gl->AttachShader(gl->program, fragment);
    gl->LinkProgram(gl->program);
    gl->DeleteShader(vertex);
    gl->DeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl->GetProgramiv(gl->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = "";
        gl->GetProgramInfoLog(gl->program, sizeof log, nullptr, log);
        *error = std::string("the look's shaders do not link: ") + log;
        gl->DeleteProgram(gl->program);
        gl->program = 0;
        return false;
    }
    gl->UseProgram(gl->program);
    gl->Uniform1i(gl->GetUniformLocation(gl->program, "indices"), 0);
    gl->Uniform1i(gl->GetUniformLocation(gl->program, "palette"), 1);
    gl->source_size = gl->GetUniformLocation(gl->program, "source_size");
    gl->scan_repeat = gl->GetUniformLocation(gl->program, "scan_repeat");
    gl->frame = gl->GetUniformLocation(gl->program, "frame");
    gl->look = gl->GetUniformLocation(gl->program, "look");
    return true;
}

bool LookRenderer::start(GlFunctionLoader loader, bool desktop, std::string* error)
{
    stop();
    gl = std::make_unique<Gl>();
    if (!load_functions(loader, gl.get(), error) || !make_program(gl.get(), desktop, error)) {
        gl.reset();
        return false;
    }
    gl->GenVertexArrays(1, &gl->vertex_array);
    gl->GenTextures(2, gl->textures);
    for (int unit = 0; unit < 2; ++unit) {
        gl->ActiveTexture(GL_TEXTURE0 + unit);
        gl->BindTexture(GL_TEXTURE_2D, gl->textures[unit]);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PALETTE_ENTRIES, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    indices.resize(TEXT_PICTURE_BYTES);
    palette.assign(PALETTE_TEXTURE_BYTES, 0);
    return true;
}

void LookRenderer::upload(const RefreshPicture& picture)
{
    if (!started()) return;
    int width, height;
    host_refresh_size(picture, &width, &height);
    std::uint8_t rgb[PALETTE_RGB_BYTES] = {};
    if (picture.graphics) {
        host_frame_as_shown(picture, indices.data());
        host_palette_rgb(picture.dac, rgb);
    } else {
        host_text_render(picture.text, picture.cursor_column, picture.cursor_row, picture.number,
                         indices.data());
        for (int i = 0; i < TEXT_COLOURS * 3; ++i) {
            rgb[i] = host_widen_component(TEXT_PALETTE[i / 3][i % 3]);
        }
    }
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        std::memcpy(&palette[entry * 4], &rgb[entry * 3], 3);
        palette[entry * 4 + 3] = 0xFF;
    }
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->ActiveTexture(GL_TEXTURE0);
    gl->BindTexture(GL_TEXTURE_2D, gl->textures[0]);
    if (width != gl->texture_width || height != gl->texture_height) {
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                       indices.data());
        gl->texture_width = width;
        gl->texture_height = height;
    } else {
        gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE,
                          indices.data());
    }
    gl->ActiveTexture(GL_TEXTURE1);
    gl->BindTexture(GL_TEXTURE_2D, gl->textures[1]);
    gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, PALETTE_ENTRIES, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      palette.data());
    gl->graphics = picture.graphics;
}

void LookRenderer::draw(Look look, int output_width, int output_height)
{
    if (!started()) return;
    gl->Disable(GL_BLEND);
    gl->Disable(GL_DITHER);
    gl->Disable(GL_SCISSOR_TEST);
    gl->Viewport(0, 0, output_width, output_height);
    gl->ClearColor(0, 0, 0, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    if (gl->texture_width == 0) return;  // nothing uploaded yet: black
    const ScreenRect rect = host_frame_rect(output_width, output_height);
    // OpenGL counts rows from the bottom.
    const int bottom = output_height - rect.y - rect.height;
    gl->Viewport(rect.x, bottom, rect.width, rect.height);
    gl->UseProgram(gl->program);
    gl->Uniform2i(gl->source_size, gl->texture_width, gl->texture_height);
    gl->Uniform1i(gl->scan_repeat, gl->graphics ? 2 : 1);
    gl->Uniform4i(gl->frame, rect.x, bottom, rect.width, rect.height);
    gl->Uniform1i(gl->look, look == Look::vga ? 1 : 0);
    for (int unit = 0; unit < 2; ++unit) {
        gl->ActiveTexture(GL_TEXTURE0 + unit);
        gl->BindTexture(GL_TEXTURE_2D, gl->textures[unit]);
    }
    gl->BindVertexArray(gl->vertex_array);
    gl->DrawArrays(GL_TRIANGLES, 0, 3);
}

void LookRenderer::read_argb(int width, int height, std::uint32_t* argb)
{
    if (!started() || width < 1 || height < 1) return;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    rows.resize(row_bytes * height);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &rows[(height - 1 - y) * row_bytes];  // bottom row first
        std::uint32_t* out = argb + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = 0xFF000000u | static_cast<std::uint32_t>(row[x * 4]) << 16 |
                     static_cast<std::uint32_t>(row[x * 4 + 1]) << 8 | row[x * 4 + 2];
        }
    }
}

void LookRenderer::stop()
{
    if (!gl) return;
    if (gl->program != 0) gl->DeleteProgram(gl->program);
    if (gl->vertex_array != 0) gl->DeleteVertexArrays(1, &gl->vertex_array);
    if (gl->textures[0] != 0) gl->DeleteTextures(2, gl->textures);
    gl.reset();
}

void LookRenderer::forget()
{
    gl.reset();
}
