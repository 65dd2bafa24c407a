// look.glsl - the picture of a refresh drawn with a look, for the window, the page and the
// captures alike. GLSL ES 3.00; whoever compiles it puts a version line first ("#version 300
// es", or "#version 330 core" for desktop OpenGL) and "#define VERTEX" or "#define FRAGMENT".
//
// The vertex stage draws one triangle over the viewport; set the viewport to the 4:3 frame.
// The fragment stage reads the refresh as palette indices (a one-channel texture, 320 x 200
// in mode 13h, or the text screen's 720 x 400 colour numbers) and its palette (256 x 1,
// 8 bits a component) and works out each output pixel from integers where exactness matters.
//
// Looks:
// 0 sharp - each output pixel takes the picture blown up by the whole number at or above the
//   output's size, then shrunk linearly: whole-number ratios (1600 x 1200 from 320 x 200)
//   give exact blocks, other sizes at most one blended row or column at each pixel's edge.
// 1 vga - a 31 kHz monitor: mode 13h's 200 lines scanned twice (400 lines; the text screen
//   has 400 of its own); each scanned line is a beam of Gaussian profile, integrated over the
//   output pixel, narrow enough to leave faint dark gaps where an output has 3 or more pixels
//   a line and wide enough to leave none below (where gaps would beat with the pixel grid);
//   a slight horizontal spread of the analogue signal; a fine aperture grille where the
//   output has 4.5 or more pixels a line; light added in linear terms under the monitor's
//   gamma. A flat field keeps its brightness: the beams add up to one on average.

precision highp float;
precision highp int;

uniform ivec4 frame;  // the frame in framebuffer pixels: x, y from the bottom, width, height

#ifdef VERTEX

// Output pixels from the frame's top-left corner, interpolated: a pixel's middle is x + 0.5,
// y + 0.5. (Not gl_FragCoord, whose rows some drivers count the other way in framebuffer
// objects.)
out vec2 frame_position;

void main()
{
    // (-1,-1), (3,-1), (-1,3): one triangle that covers the viewport.
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    frame_position = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5 * vec2(frame.zw);
    gl_Position = vec4(corner, 0.0, 1.0);
}

#endif

#ifdef FRAGMENT

uniform highp sampler2D indices;  // R8: palette index (graphics) or colour number (text)
uniform highp sampler2D palette;  // 256 x 1 RGBA8
uniform ivec2 source_size;        // 320 x 200 or 720 x 400
uniform int scan_repeat;          // scanned lines a source row: 2 in mode 13h, 1 in text
uniform int look;                 // 0 sharp, 1 vga

in vec2 frame_position;
out vec4 colour_out;

const float CRT_GAMMA = 2.4;      // the tube's response to the signal
const float DISPLAY_GAMMA = 2.2;  // what today's display expects
const float HORIZONTAL_SPREAD = 0.3;        // source pixels, standard deviation
const float SCANLINE_BEAM = 0.36;           // scanned lines: faint gaps between them
const float SOFT_BEAM = 0.6;                // scanned lines: no visible gaps at all
const float SCANLINES_FROM = 3.0;           // output pixels a scanned line
const float MASK_FROM = 4.5;                // output pixels a scanned line
const vec3 MASK_DIM = vec3(0.94);
const float MASK_LIT = 1.12;                // (1.12 + 2 x 0.94) / 3 = 1: no loss of light

vec4 source_colour(int x, int y)
{
    int index = int(texelFetch(indices, ivec2(x, y), 0).r * 255.0 + 0.5);
    return texelFetch(palette, ivec2(index, 0), 0);
}

// One axis of the sharp look: output pixel p of size across, from source pixels of size
// source. The blow-up is factor x source; linear sampling at the pixel's centre falls
// between blown-up pixels first and first + 1, second's weight in *weight (exact: integers).
void sharp_axis(int p, int source, int size, out int first, out int second, out float weight)
{
    int factor = (size + source - 1) / source;
    int blown = factor * source;
    // Centre in blown-up pixels, less half a pixel, times 2 x size: no fractions.
    int position = (2 * p + 1) * blown - size;
    int twice_size = 2 * size;
    int cell = position < 0 ? 0 : position / twice_size;
    int rest = position < 0 ? 0 : position - cell * twice_size;
    first = cell / factor;
    second = min(cell + 1, blown - 1) / factor;
    weight = float(rest) / float(twice_size);
}

vec3 sharp(ivec2 p)
{
    int x0, x1, y0, y1;
    float wx, wy;
    sharp_axis(p.x, source_size.x, frame.z, x0, x1, wx);
    sharp_axis(p.y, source_size.y, frame.w, y0, y1, wy);
    vec3 top = source_colour(x0, y0).rgb;
    vec3 bottom = source_colour(x0, y1).rgb;
    if (x1 != x0) {
        top = mix(top, source_colour(x1, y0).rgb, wx);
        bottom = mix(bottom, source_colour(x1, y1).rgb, wx);
    }
    return y1 != y0 ? mix(top, bottom, wy) : top;
}

// The error function, to within 2e-4 (Abramowitz and Stegun 7.1.27 would do as well; this
// one needs no table).
float erf_approx(float x)
{
    float x2 = x * x;
    const float A = 0.147;
    float value = sqrt(1.0 - exp(-x2 * (1.27323954 + A * x2) / (1.0 + A * x2)));
    return x < 0.0 ? -value : value;
}

// How much of a Gaussian of deviation sigma centred at 0 lies between a and b.
float gaussian_share(float a, float b, float sigma)
{
    float scale = 0.70710678 / sigma;
    return 0.5 * (erf_approx(b * scale) - erf_approx(a * scale));
}

// The signal's spread across a pixel's width: the shares of the pixels left of, under and
// right of x (source pixels from the left edge), out of the picture none, adding up to one.
vec3 spread_shares(float x, int centre)
{
    float scale = 0.70710678 / HORIZONTAL_SPREAD;
    float from = float(centre) - x;
    vec4 edges = vec4(erf_approx((from - 1.0) * scale), erf_approx(from * scale),
                      erf_approx((from + 1.0) * scale), erf_approx((from + 2.0) * scale));
    vec3 shares = 0.5 * (edges.yzw - edges.xyz);
    if (centre - 1 < 0) shares.x = 0.0;
    if (centre + 1 >= source_size.x) shares.z = 0.0;
    return shares / (shares.x + shares.y + shares.z);
}

// A source row along the beam as light: the pixels smoothed in the signal (before the tube's
// gamma), as a cable and amplifier of limited bandwidth smooth it.
vec3 scanned_row(int centre, vec3 shares, int row)
{
    vec3 signal = shares.x * source_colour(max(centre - 1, 0), row).rgb +
                  shares.y * source_colour(centre, row).rgb +
                  shares.z * source_colour(min(centre + 1, source_size.x - 1), row).rgb;
    return pow(signal, vec3(CRT_GAMMA));
}

vec3 vga(ivec2 p)
{
    int lines = source_size.y * scan_repeat;
    float pixels_a_line = float(frame.w) / float(lines);
    float sigma = pixels_a_line >= SCANLINES_FROM ? SCANLINE_BEAM : SOFT_BEAM;
    float x = (float(p.x) + 0.5) * float(source_size.x) / float(frame.z);
    int centre = min(int(x), source_size.x - 1);
    vec3 shares = spread_shares(x, centre);
    // The output pixel's span in scanned lines, top to bottom.
    float top = float(p.y) * float(lines) / float(frame.w);
    float bottom = float(p.y + 1) * float(lines) / float(frame.w);
    float reach = 3.0 * sigma;
    int first = max(int(floor(top - reach)), 0);
    int last = min(int(floor(bottom + reach)), lines - 1);
    vec3 light = vec3(0.0);
    vec3 row_light = vec3(0.0);
    int row_drawn = -1;  // the lines of a row scanned twice are the same light
    for (int line = first; line <= last; ++line) {
        int row = line / scan_repeat;
        if (row != row_drawn) {
            row_light = scanned_row(centre, shares, row);
            row_drawn = row;
        }
        float centre_line = float(line) + 0.5;
        light += gaussian_share(top - centre_line, bottom - centre_line, sigma) * row_light;
    }
    light /= bottom - top;
    if (pixels_a_line >= MASK_FROM) {
        vec3 mask = MASK_DIM;
        int stripe = (frame.x + p.x) % 3;
        if (stripe == 0) mask.r = MASK_LIT;
        else if (stripe == 1) mask.g = MASK_LIT;
        else mask.b = MASK_LIT;
        light *= mask;
    }
    return pow(clamp(light, 0.0, 1.0), vec3(1.0 / DISPLAY_GAMMA));
}

void main()
{
    ivec2 p = clamp(ivec2(floor(frame_position)), ivec2(0), frame.zw - 1);
    vec3 colour = look == 1 ? vga(p) : sharp(p);
    colour_out = vec4(colour, 1.0);
}

#endif
