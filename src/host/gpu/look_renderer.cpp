// look_renderer.cpp - the look's shaders over OpenGL, through functions looked up at run time
// so that the program starts, and draws the way it did, where there is no OpenGL at all.
#include "host/gpu/look_renderer.h"

#include "host/gpu/look_shader.h"
#include "host/picture.h"
#include "host/scale.h"
#include "host/text_render.h"

// With prototypes off, gl3.h supplies only the PFN types and constants. Every call goes through
// the pointers in Gl, so nothing links against an OpenGL library.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstring>

// Four bytes (RGBA) per palette entry in the palette texture.
constexpr int PALETTE_TEXTURE_BYTES = PALETTE_ENTRIES * 4;

// Holds the function pointers start looks up, plus the objects, sampler settings and uniform
// locations made with them; all of it belongs to the context current at start.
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
    PFNGLENABLEPROC Enable;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;

    GLuint program = 0, vertex_array = 0;
    // Texture unit 0 holds the index picture and unit 1 the palette; the overlay uses unit 2.
    GLuint textures[2] = {0, 0};  // indices, palette
    GLuint overlay_program = 0, overlay_texture = 0;
    int overlay_width = 0, overlay_height = 0;
    // Locations stay -1 when the look shader lacks that uniform; OpenGL ignores Uniform calls at
    // location -1.
    GLint source_size = -1, scan_repeat = -1, frame = -1, look = -1;
    // A width of 0 means no refresh has been uploaded yet; draw then shows only black.
    int texture_width = 0, texture_height = 0;
    bool graphics = true;
};

LookRenderer::LookRenderer() = default;
LookRenderer::~LookRenderer() = default;

// gl exists only between a successful start and stop or forget, and program is set only when both
// programs linked; every drawing call checks this first.
bool LookRenderer::started() const
{
    return gl != nullptr && gl->program != 0;
}

// Only the first missing name is recorded, so the error names the earliest missing function in
// LOAD order, while the rest are still looked up.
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
// LOAD(GetString) looks up "glGetString" and stores it in gl->GetString.
#define LOAD(name) load(loader, "gl" #name, &gl->name, &missing)
    LOAD(GetString); LOAD(CreateShader); LOAD(ShaderSource); LOAD(CompileShader);
    LOAD(GetShaderiv); LOAD(GetShaderInfoLog); LOAD(DeleteShader); LOAD(CreateProgram);
    LOAD(AttachShader); LOAD(LinkProgram); LOAD(GetProgramiv); LOAD(GetProgramInfoLog);
    LOAD(DeleteProgram); LOAD(UseProgram); LOAD(GetUniformLocation); LOAD(Uniform1i);
    LOAD(Uniform2i); LOAD(Uniform4i); LOAD(GenTextures); LOAD(DeleteTextures);
    LOAD(BindTexture); LOAD(ActiveTexture); LOAD(TexParameteri); LOAD(TexImage2D);
    LOAD(TexSubImage2D); LOAD(PixelStorei); LOAD(GenVertexArrays); LOAD(BindVertexArray);
    LOAD(DeleteVertexArrays); LOAD(Viewport); LOAD(ClearColor); LOAD(Clear); LOAD(Disable);
    LOAD(DrawArrays); LOAD(ReadPixels); LOAD(Enable); LOAD(BlendFuncSeparate);
    LOAD(GetIntegerv); LOAD(GenFramebuffers); LOAD(BindFramebuffer); LOAD(DeleteFramebuffers);
    LOAD(GenRenderbuffers); LOAD(BindRenderbuffer); LOAD(DeleteRenderbuffers);
    LOAD(RenderbufferStorage); LOAD(FramebufferRenderbuffer); LOAD(CheckFramebufferStatus);
#undef LOAD
    if (!missing.empty()) {
        *error = "OpenGL has no " + missing;
        return false;
    }
    return true;
}

// The header goes in as the first of two source strings, so its #version line comes before
// everything in the shared source, as GLSL requires.
static GLuint compile(LookRenderer::Gl* gl, GLenum stage, const char* header, const char* source,
                      std::string* error)
{
    const GLuint shader = gl->CreateShader(stage);
    const char* parts[2] = {header, source};
    gl->ShaderSource(shader, 2, parts, nullptr);
    gl->CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl->GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // A log longer than 1024 bytes is cut short by OpenGL to fit the buffer.
        char log[1024] = "";
        gl->GetShaderInfoLog(shader, sizeof log, nullptr, log);
        *error = std::string("the look's shader does not compile: ") + log;
        // Trailing newlines and spaces are trimmed so the error ends with the log's last words.
        while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) {
            error->pop_back();
        }
        gl->DeleteShader(shader);
        return 0;
    }
    return shader;
}

// The overlay: a texture stretched over the viewport, blended by its alpha.
constexpr const char* OVERLAY_SHADER_SOURCE = R"overlay_glsl(
precision highp float;
#ifdef VERTEX
out vec2 place;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    place = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5;  // 0,0 at the top left
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D overlay;
in vec2 place;
out vec4 colour_out;
void main()
{
    colour_out = texture(overlay, place).bgra;  // ARGB8888 words are B, G, R, A bytes
}
#endif
)overlay_glsl";

// The same source is compiled twice, with VERTEX or with FRAGMENT defined, so each stage sees only
// its own half.
static GLuint link_program(LookRenderer::Gl* gl, bool desktop, const char* source,
                           std::string* error)
{
    // Desktop gets GLSL 3.30 core; anything else gets GLSL ES 3.00.
    const char* version = desktop ? "#version 330 core\n" : "#version 300 es\n";
    const std::string vertex_header = std::string(version) + "#define VERTEX\n";
    const std::string fragment_header = std::string(version) + "#define FRAGMENT\n";
    const GLuint vertex = compile(gl, GL_VERTEX_SHADER, vertex_header.c_str(), source, error);
    if (vertex == 0) return 0;
    const GLuint fragment =
        compile(gl, GL_FRAGMENT_SHADER, fragment_header.c_str(), source, error);
    if (fragment == 0) {
        gl->DeleteShader(vertex);
        return 0;
    }
    GLuint program = gl->CreateProgram();
    gl->AttachShader(program, vertex);
    gl->AttachShader(program, fragment);
    gl->LinkProgram(program);
    // Deleting the shaders once they are attached only marks them; they are freed together with
    // the program.
    gl->DeleteShader(vertex);
    gl->DeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl->GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = "";
        gl->GetProgramInfoLog(program, sizeof log, nullptr, log);
        *error = std::string("the look's shaders do not link: ") + log;
        gl->DeleteProgram(program);
        return 0;
    }
    return program;
}

static bool make_program(LookRenderer::Gl* gl, bool desktop, std::string* error)
{
    gl->program = link_program(gl, desktop, LOOK_SHADER_SOURCE, error);
    if (gl->program == 0) return false;
    gl->overlay_program = link_program(gl, desktop, OVERLAY_SHADER_SOURCE, error);
    // The look program is deleted too, so started() stays false after a half-made pair.
    if (gl->overlay_program == 0) {
        gl->DeleteProgram(gl->program);
        gl->program = 0;
        return false;
    }
    // Uniform1i sets the program in use, hence each UseProgram first. Samplers go to the units
    // start and draw bind: overlay to 2, indices to 0, palette to 1.
    gl->UseProgram(gl->overlay_program);
    gl->Uniform1i(gl->GetUniformLocation(gl->overlay_program, "overlay"), 2);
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
    // Frees the objects of an earlier start, which needs the same context still current.
    stop();
    gl = std::make_unique<Gl>();
    if (!load_functions(loader, gl.get(), error) || !make_program(gl.get(), desktop, error)) {
        gl.reset();
        return false;
    }
    // A vertex array with no buffers: corners come from gl_VertexID, and a core profile still
    // needs one bound to draw.
    gl->GenVertexArrays(1, &gl->vertex_array);
    gl->GenTextures(1, &gl->overlay_texture);
    gl->ActiveTexture(GL_TEXTURE2);
    gl->BindTexture(GL_TEXTURE_2D, gl->overlay_texture);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Nearest filtering on both, so neighbouring index values are never blended into a number that
    // names a different palette entry.
    gl->GenTextures(2, gl->textures);
    for (int unit = 0; unit < 2; ++unit) {
        gl->ActiveTexture(GL_TEXTURE0 + unit);
        gl->BindTexture(GL_TEXTURE_2D, gl->textures[unit]);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The loop leaves the palette texture bound on unit 1, so its storage is made once here;
    // upload then only replaces its contents.
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PALETTE_ENTRIES, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    // CPU-side buffers the picture and palette are assembled in before each upload.
    indices.resize(TEXT_PICTURE_BYTES);
    palette.assign(PALETTE_TEXTURE_BYTES, 0);
    return true;
}

void LookRenderer::upload(const RefreshPicture& picture)
{
    if (!started()) return;
    int width, height;
    host_refresh_size(picture, &width, &height);
    // Zeroed, so in text mode the entries past TEXT_COLOURS stay black.
    std::uint8_t rgb[PALETTE_RGB_BYTES] = {};
    if (picture.graphics) {
        host_frame_as_shown(picture, indices.data());
        host_palette_rgb(picture.dac, rgb);
    } else {
        host_text_render(picture.text, picture.cursor_column, picture.cursor_row, picture.number,
                         indices.data());
        // i / 3 picks the entry and i % 3 the component: i = 5 is entry 1, blue.
        for (int i = 0; i < TEXT_COLOURS * 3; ++i) {
            rgb[i] = host_widen_component(TEXT_PALETTE[i / 3][i % 3]);
        }
    }
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        std::memcpy(&palette[entry * 4], &rgb[entry * 3], 3);
        palette[entry * 4 + 3] = 0xFF;
    }
    // Rows of one-byte indices need not be multiples of 4 bytes; alignment 1 keeps OpenGL from
    // expecting padding.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->ActiveTexture(GL_TEXTURE0);
    gl->BindTexture(GL_TEXTURE_2D, gl->textures[0]);
    // Storage is remade only when the size changes, as when text gives way to graphics; otherwise
    // the pixels are replaced in place.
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
    // Remembered for draw, which sets scan_repeat to 2 for graphics and 1 for text.
    gl->graphics = picture.graphics;
}

void LookRenderer::draw(Look look, int output_width, int output_height)
{
    if (!started()) return;
    // Blending, dithering or scissoring left on by other drawing would change or clip the clear
    // and the picture.
    gl->Disable(GL_BLEND);
    gl->Disable(GL_DITHER);
    gl->Disable(GL_SCISSOR_TEST);
    gl->Viewport(0, 0, output_width, output_height);
    gl->ClearColor(0, 0, 0, 1);
    // Clearing the whole output first makes the bars around the frame black.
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
    // Units 0 and 1 are rebound each time, so the look program samples the picture textures
    // whatever was bound in between.
    for (int unit = 0; unit < 2; ++unit) {
        gl->ActiveTexture(GL_TEXTURE0 + unit);
        gl->BindTexture(GL_TEXTURE_2D, gl->textures[unit]);
    }
    gl->BindVertexArray(gl->vertex_array);
    gl->DrawArrays(GL_TRIANGLES, 0, 3);
}

void LookRenderer::draw_overlay(const std::uint32_t* argb, int width, int height,
                                int output_width, int output_height)
{
    // A null or empty overlay draws nothing.
    if (!started() || argb == nullptr || width < 1 || height < 1) return;
    gl->ActiveTexture(GL_TEXTURE2);
    gl->BindTexture(GL_TEXTURE_2D, gl->overlay_texture);
    // Alignment 4 matches rows of 32-bit words.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The words' bytes as they lie in memory (little-endian): B, G, R, A; the shader swaps.
    if (width != gl->overlay_width || height != gl->overlay_height) {
        // As in upload, storage is remade only when the overlay's size changes.
        gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       argb);
        gl->overlay_width = width;
        gl->overlay_height = height;
    } else {
        gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          argb);
    }
    const ScreenRect rect = host_frame_rect(output_width, output_height);
    gl->Viewport(rect.x, output_height - rect.y - rect.height, rect.width, rect.height);
    gl->Enable(GL_BLEND);
    // Colour is blended by the overlay's alpha, while the destination alpha is kept (ZERO, ONE),
    // so the framebuffer's alpha stays as draw cleared it.
    gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gl->UseProgram(gl->overlay_program);
    gl->BindVertexArray(gl->vertex_array);
    // Vertex IDs 0, 1, 2 give the corners (-1,-1), (3,-1), (-1,3): one triangle covering the whole
    // viewport, clipped to it.
    gl->DrawArrays(GL_TRIANGLES, 0, 3);
    // Blending is switched off again, so later drawing starts without it.
    gl->Disable(GL_BLEND);
}

bool LookRenderer::draw_to_argb(Look look, int width, int height, std::uint32_t* argb)
{
    if (!started() || width < 1 || height < 1) return false;
    GLint previous = 0;
    // The binding in use is saved and restored below, so the caller's framebuffer stays bound
    // whatever happens.
    gl->GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0, colour = 0;
    gl->GenRenderbuffers(1, &colour);
    gl->BindRenderbuffer(GL_RENDERBUFFER, colour);
    gl->RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl->GenFramebuffers(1, &framebuffer);
    gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // An incomplete framebuffer (for example, a size OpenGL cannot allocate) skips drawing, leaves
    // argb untouched and returns false.
    const bool complete = gl->CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // GL_FRAMEBUFFER binds the new one for both drawing and reading, so read_argb reads what
        // draw just made.
        draw(look, width, height);
        read_argb(width, height, argb);
    }
    // The previous binding comes back before deletion, so nothing is left bound to deleted
    // objects.
    gl->BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl->DeleteFramebuffers(1, &framebuffer);
    gl->DeleteRenderbuffers(1, &colour);
    return complete;
}

void LookRenderer::read_argb(int width, int height, std::uint32_t* argb)
{
    if (!started() || width < 1 || height < 1) return;
    // rows is reused between calls and grows only as needed.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    rows.resize(row_bytes * height);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Packing is set to 1, so the rows come back tightly packed at row_bytes each.
    gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < height; ++y) {
        // OpenGL returns the bottom row first, so output row y takes read row height - 1 - y.
        const std::uint8_t* row = &rows[(height - 1 - y) * row_bytes];  // bottom row first
        std::uint32_t* out = argb + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // RGBA bytes are repacked into ARGB words with alpha forced to FFh: bytes 10 20 30 xx
            // become 0xFF102030.
            out[x] = 0xFF000000u | static_cast<std::uint32_t>(row[x * 4]) << 16 |
                     static_cast<std::uint32_t>(row[x * 4 + 1]) << 8 | row[x * 4 + 2];
        }
    }
}

// Only non-zero names are deleted. The two picture textures were made together, so checking the
// first covers both; the context must be current.
void LookRenderer::stop()
{
    if (!gl) return;
    if (gl->program != 0) gl->DeleteProgram(gl->program);
    if (gl->overlay_program != 0) gl->DeleteProgram(gl->overlay_program);
    if (gl->overlay_texture != 0) gl->DeleteTextures(1, &gl->overlay_texture);
    if (gl->vertex_array != 0) gl->DeleteVertexArrays(1, &gl->vertex_array);
    if (gl->textures[0] != 0) gl->DeleteTextures(2, gl->textures);
    gl.reset();
}

// Drops the pointers and names without any OpenGL call, for when the context (and with it its
// objects) is already gone.
void LookRenderer::forget()
{
    gl.reset();
}
