#include "look/fx/GlDevice.h"

#include "look/fx/SoftwareDevice.h"

// Without X11: the context needs no window, and Xlib's macros would clash with JUCE's names.
#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

namespace
{
// Images keep their pixels as premultiplied B, G, R, A bytes; the device uploads those bytes as
// they lie (R, G, B, A to OpenGL) and reads them back the same way, so no pass swaps channels:
// the quad pass is handed its colours in byte order, and reads a texture's red from byte 2.
constexpr int kGlRedByte = 2;

// Every pass draws one triangle over the whole target; the vertex shader makes it from its index.
constexpr const char* kFullTargetVertex = R"(#version 300 es
void main()
{
    vec2 corner = vec2 (float ((gl_VertexID << 1) & 2), float (gl_VertexID & 2));
    gl_Position = vec4 (corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Window coordinates are image coordinates: row 0 of a target is the image's top row. Each quad
// is rasterised a pixel larger than itself and its fragments decide, from their own centres, what
// the software passes decide: inside when -1 <= x < 1 and -1 <= y < 1 in the quad's own frame.
// OpenGL's fill rule would take the other side of an edge through a pixel centre in y (rows grow
// upwards there), and spans end on pixel centres.
constexpr const char* kQuadVertex = R"(#version 300 es
layout (location = 0) in vec2 centre;
layout (location = 1) in vec2 extent;
layout (location = 2) in vec2 rotation;
layout (location = 3) in float u0;
layout (location = 4) in vec4 colour;
uniform vec2 viewport;
flat out vec2 quadCentre;
flat out vec2 quadExtent;
flat out vec2 quadRotation;
flat out float quadU0;
flat out vec4 quadColour;
void main()
{
    vec2 corner = vec2 (float (gl_VertexID & 1), float ((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec2 local = corner * (extent + 1.0);
    vec2 position = centre + vec2 (local.x * rotation.x - local.y * rotation.y, local.x * rotation.y + local.y * rotation.x);
    gl_Position = vec4 (position / viewport * 2.0 - 1.0, 0.0, 1.0);
    quadCentre = centre;
    quadExtent = extent;
    quadRotation = rotation;
    quadU0 = u0;
    quadColour = colour;
}
)";

constexpr const char* kQuadFragment = R"(#version 300 es
precision highp float;
uniform sampler2D coverageTexture;
uniform vec4 redMask;
uniform float cellU;
flat in vec2 quadCentre;
flat in vec2 quadExtent;
flat in vec2 quadRotation;
flat in float quadU0;
flat in vec4 quadColour;
out vec4 result;
void main()
{
    vec2 d = gl_FragCoord.xy - quadCentre;
    float cx = (d.x * quadRotation.x + d.y * quadRotation.y) / quadExtent.x;
    float cy = (-d.x * quadRotation.y + d.y * quadRotation.x) / quadExtent.y;
    if (cx < -1.0 || cx >= 1.0 || cy < -1.0 || cy >= 1.0)
        discard;
    float coverage = dot (texture (coverageTexture, vec2 (quadU0 + (cx * 0.5 + 0.5) * cellU, cy * 0.5 + 0.5)), redMask);
    if (coverage <= 0.0)
        discard;
    result = quadColour * coverage;
}
)";

// One direction of a separable Gaussian; taps from a texture, centre first. Outside reads as 0.
constexpr const char* kBlurFragment = R"(#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D source;
uniform highp sampler2D taps;
uniform int reach;
uniform ivec2 direction;
uniform ivec2 size;
out vec4 result;
void main()
{
    ivec2 p = ivec2 (gl_FragCoord.xy);
    vec4 sum = texelFetch (source, p, 0) * texelFetch (taps, ivec2 (0, 0), 0).r;
    for (int k = 1; k <= reach; ++k)
    {
        float w = texelFetch (taps, ivec2 (k, 0), 0).r;
        ivec2 a = p - direction * k;
        ivec2 b = p + direction * k;
        if (a.x >= 0 && a.y >= 0)
            sum += texelFetch (source, a, 0) * w;
        if (b.x < size.x && b.y < size.y)
            sum += texelFetch (source, b, 0) * w;
    }
    result = sum;
}
)";

constexpr const char* kMeterFragment = R"(#version 300 es
precision highp float;
precision highp int;
uniform sampler2D picture;
uniform sampler2D glow0;
uniform sampler2D glow1;
uniform sampler2D glow2;
uniform vec3 alphas;
uniform ivec2 size;
uniform float feather;
uniform int glowing;
out vec4 result;
void main()
{
    ivec2 p = ivec2 (gl_FragCoord.xy);
    vec4 c = texelFetch (picture, p, 0);
    // An opaque picture pixel hides the glow beneath it.
    if (glowing != 0 && c.a < 1.0)
    {
        vec4 l1 = texelFetch (glow1, p, 0);
        vec4 l2 = texelFetch (glow2, p, 0);
        float a1 = l1.a * alphas.y;
        float a2 = l2.a * alphas.z;
        vec4 g = texelFetch (glow0, p, 0) * alphas.x;
        g = l1 * alphas.y + g * (1.0 - a1);
        g = l2 * alphas.z + g * (1.0 - a2);
        float fade = 1.0;
        if (feather > 0.0)
        {
            float f = max (1.0, feather);
            float tx = min (1.0, float (min (p.x, size.x - 1 - p.x)) / f);
            float ty = min (1.0, float (min (p.y, size.y - 1 - p.y)) / f);
            float t = min (tx, ty);
            fade = t * t * (3.0 - 2.0 * t);
        }
        c += g * fade * (1.0 - c.a);
    }
    result = c;
}
)";

/** The texture unit that making and filling textures binds to: never one a pass samples from,
    so that readying a texture cannot swap out a pass's input. */
constexpr GLenum kSetUpUnit = GL_TEXTURE7;

/** A texture kept between passes, re-made only when its size or format changes. */
struct GlTexture
{
    GLuint id = 0;
    int width = 0, height = 0;
    GLenum internalFormat = 0;

    void release()
    {
        if (id != 0)
            glDeleteTextures (1, &id);
        id = 0;
        width = height = 0;
    }

    /** Ready to hold width x height texels of the format, and bound to the set-up unit;
        `filter` for sampled textures. */
    void ensure (int w, int h, GLenum format, GLenum filter)
    {
        // Storage is immutable: a new size or format needs a new name.
        if (id != 0 && (w != width || h != height || format != internalFormat))
            release();
        const bool fresh = id == 0;
        if (fresh)
            glGenTextures (1, &id);
        glActiveTexture (kSetUpUnit);
        glBindTexture (GL_TEXTURE_2D, id);
        if (fresh)
        {
            glTexStorage2D (GL_TEXTURE_2D, 1, format, w, h);
            width = w;
            height = h;
            internalFormat = format;
        }
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint) filter);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint) filter);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    /** Made to the size and format as `ensure` does, then filled whole from rows `rowLength`
        texels apart (0: as wide as the texture) of texels in the pixel format and type. */
    void fill (int w, int h, GLenum format, GLenum filter, GLenum pixelFormat, GLenum type, const void* texels, int rowLength)
    {
        ensure (w, h, format, filter);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei (GL_UNPACK_ROW_LENGTH, rowLength);
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, w, h, pixelFormat, type, texels);
        glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    }
};

bool isSingleChannelImage (const juce::Image& image)
{
    return image.getFormat() == juce::Image::SingleChannel;
}

class GlBlur final : public GpuFx::BlurKernel
{
public:
    GlBlur (GlDevice& d, float s)
        : device (d)
        , sig (s)
    {
    }

    float sigma() const override { return sig; }

    bool encode (const juce::Image& source, juce::Image& destination) override { return device.blur (source, destination, sig); }

private:
    GlDevice& device;
    float sig;
};
} // namespace

struct GlDevice::Impl
{
    Start start;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    juce::String renderer;
    std::optional<juce::String> prepared;
    GLuint quadProgram = 0, blurProgram = 0, meterProgram = 0;
    GLuint framebuffer = 0, vertexArray = 0, emptyArray = 0, instanceBuffer = 0;
    GlTexture target, coverage, source, between, tapTexture;
    std::array<GlTexture, 4> meterInputs;
    std::vector<juce::uint8> readScratch;
    std::vector<GpuFx::Instance> instanceScratch;
    std::vector<float> taps;
    float tapsSigma = -1.0f;

    explicit Impl (Start s)
        : start (s)
    {
    }

    ~Impl()
    {
        if (context == EGL_NO_CONTEXT)
            return;
        if (current())
        {
            for (auto* t : { &target, &coverage, &source, &between, &tapTexture })
                t->release();
            for (auto& t : meterInputs)
                t.release();
            for (auto program : { quadProgram, blurProgram, meterProgram })
                if (program != 0)
                    glDeleteProgram (program);
            glDeleteFramebuffers (1, &framebuffer);
            glDeleteBuffers (1, &instanceBuffer);
            glDeleteVertexArrays (1, &vertexArray);
            glDeleteVertexArrays (1, &emptyArray);
        }
        eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // The display is shared by every device of the process and stays initialised: ending it
        // would end the others' contexts too.
        eglDestroyContext (display, context);
    }

    /** Prepared without a problem and current on this thread: the passes may run. */
    bool usable() const
    {
        return prepared.has_value() && prepared->isEmpty() && current();
    }

    bool current() const
    {
        return context != EGL_NO_CONTEXT && eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }

    juce::String makeContext()
    {
        if (start == Start::failForTest)
            return "the context was made to fail";

        // Mesa's surfaceless platform needs no display server; other drivers give the default one.
        const auto* clientExtensions = eglQueryString (EGL_NO_DISPLAY, EGL_EXTENSIONS);
        const auto has = [] (const char* list, const char* name)
        { return list != nullptr && juce::StringArray::fromTokens (list, " ", {}).contains (name); };
        if (has (clientExtensions, "EGL_MESA_platform_surfaceless") && has (clientExtensions, "EGL_EXT_platform_base"))
            if (auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC) eglGetProcAddress ("eglGetPlatformDisplayEXT"))
                display = getPlatformDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            display = eglGetDisplay (EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || eglInitialize (display, &major, &minor) != EGL_TRUE)
            return "no EGL display";
        if (! has (eglQueryString (display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
            return "EGL without surfaceless contexts";
        if (eglBindAPI (EGL_OPENGL_ES_API) != EGL_TRUE)
            return "no OpenGL ES";

        const EGLint configAttributes[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE };
        EGLConfig config = nullptr;
        EGLint configs = 0;
        eglChooseConfig (display, configAttributes, &config, 1, &configs);
        const EGLint contextAttributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE };
        context = eglCreateContext (display, configs > 0 ? config : nullptr, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT)
            return "no OpenGL ES 3 context (EGL error " + juce::String::toHexString ((int) eglGetError()) + ")";
        if (! current())
            return "the context could not be made current";
        renderer = juce::String ((const char*) glGetString (GL_RENDERER));
        return {};
    }

    static juce::String compile (GLuint& program, const char* vertexSource, const char* fragmentSource)
    {
        const auto shader = [] (GLenum kind, const char* text, juce::String& problem) -> GLuint
        {
            const auto id = glCreateShader (kind);
            glShaderSource (id, 1, &text, nullptr);
            glCompileShader (id);
            GLint ok = GL_FALSE;
            glGetShaderiv (id, GL_COMPILE_STATUS, &ok);
            if (ok != GL_TRUE)
            {
                char log[512] = {};
                glGetShaderInfoLog (id, (GLsizei) sizeof (log), nullptr, log);
                problem = "shader compile failed: " + juce::String (log).trim();
            }
            return id;
        };
        juce::String problem;
        const auto vertex = shader (GL_VERTEX_SHADER, vertexSource, problem);
        const auto fragment = shader (GL_FRAGMENT_SHADER, fragmentSource, problem);
        program = glCreateProgram();
        glAttachShader (program, vertex);
        glAttachShader (program, fragment);
        glLinkProgram (program);
        glDeleteShader (vertex);
        glDeleteShader (fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv (program, GL_LINK_STATUS, &linked);
        if (problem.isEmpty() && linked != GL_TRUE)
            problem = "program link failed";
        return problem;
    }

    juce::String makePrograms()
    {
        // Blur passes keep their sums between directions in floats, as the software device does.
        const auto extensions = juce::String ((const char*) glGetString (GL_EXTENSIONS));
        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 32 && ! extensions.contains ("GL_EXT_color_buffer_float"))
            return "float render targets are not supported";

        for (const auto& [program, vertex, fragment] : { std::tuple { &quadProgram, kQuadVertex, kQuadFragment },
                                                         std::tuple { &blurProgram, kFullTargetVertex, kBlurFragment },
                                                         std::tuple { &meterProgram, kFullTargetVertex, kMeterFragment } })
            if (const auto problem = compile (*program, vertex, fragment); problem.isNotEmpty())
                return problem;

        glGenFramebuffers (1, &framebuffer);
        glGenBuffers (1, &instanceBuffer);
        glGenVertexArrays (1, &emptyArray);
        glGenVertexArrays (1, &vertexArray);
        glBindVertexArray (vertexArray);
        glBindBuffer (GL_ARRAY_BUFFER, instanceBuffer);
        constexpr auto stride = (GLsizei) sizeof (GpuFx::Instance);
        const auto attribute = [] (GLuint index, GLint size, size_t offset)
        {
            glEnableVertexAttribArray (index);
            glVertexAttribPointer (index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
            glVertexAttribDivisor (index, 1);
        };
        attribute (0, 2, offsetof (GpuFx::Instance, centreX));
        attribute (1, 2, offsetof (GpuFx::Instance, extentX));
        attribute (2, 2, offsetof (GpuFx::Instance, cosine));
        attribute (3, 1, offsetof (GpuFx::Instance, u0));
        attribute (4, 4, offsetof (GpuFx::Instance, red));
        glBindVertexArray (0);
        return glGetError() == GL_NO_ERROR ? juce::String() : juce::String ("setting up the passes failed");
    }

    /** The image's bytes into the texture, which is made to its size. */
    static void upload (GlTexture& texture, const juce::Image& image, GLenum filter)
    {
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        const auto single = isSingleChannelImage (image);
        texture.fill (bits.width, bits.height, single ? GL_R8 : GL_RGBA8, filter, single ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, bits.data, bits.lineStride / bits.pixelStride);
    }

    /** Points the framebuffer at the texture and the viewport at its size. */
    bool drawInto (const GlTexture& texture)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
        glViewport (0, 0, texture.width, texture.height);
        return glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    /** The framebuffer's RGBA8 pixels into the image; a single-channel image takes the first byte
        of each. */
    bool readInto (juce::Image& image)
    {
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        if (! isSingleChannelImage (image))
        {
            glPixelStorei (GL_PACK_ROW_LENGTH, bits.lineStride / 4);
            glReadPixels (0, 0, bits.width, bits.height, GL_RGBA, GL_UNSIGNED_BYTE, bits.data);
            glPixelStorei (GL_PACK_ROW_LENGTH, 0);
        }
        else
        {
            readScratch.resize ((size_t) bits.width * (size_t) bits.height * 4);
            glReadPixels (0, 0, bits.width, bits.height, GL_RGBA, GL_UNSIGNED_BYTE, readScratch.data());
            for (int y = 0; y < bits.height; ++y)
            {
                const auto* from = readScratch.data() + (size_t) y * (size_t) bits.width * 4;
                auto* to = bits.getLinePointer (y);
                for (int x = 0; x < bits.width; ++x)
                    to[x] = from[x * 4];
            }
        }
        return glGetError() == GL_NO_ERROR;
    }

    void bindSampler (GLuint program, const char* name, int unit, const GlTexture& texture)
    {
        glActiveTexture (GL_TEXTURE0 + (GLenum) unit);
        glBindTexture (GL_TEXTURE_2D, texture.id);
        glUniform1i (glGetUniformLocation (program, name), unit);
    }
};

GlDevice::GlDevice (Start start)
    : impl (std::make_unique<Impl> (start))
{
}

GlDevice::~GlDevice() = default;

juce::String GlDevice::name() const
{
    return "OpenGL ES on " + (impl->renderer.isNotEmpty() ? impl->renderer : juce::String ("no renderer"));
}

juce::String GlDevice::prepare()
{
    // Made once: a later call answers as the first did.
    if (! impl->prepared.has_value())
    {
        auto problem = impl->makeContext();
        impl->prepared = problem.isNotEmpty() ? problem : impl->makePrograms();
    }
    return *impl->prepared;
}

bool GlDevice::hasContext() const
{
    return impl->context != EGL_NO_CONTEXT;
}

bool GlDevice::rasterisesOnProcessor() const
{
    const auto r = impl->renderer.toLowerCase();
    return r.contains ("llvmpipe") || r.contains ("softpipe") || r.contains ("swrast");
}

std::unique_ptr<GpuFx::BlurKernel> GlDevice::makeBlur (float sigma)
{
    if (! (sigma > 0.0f) || ! std::isfinite (sigma) || ! impl->usable())
        return nullptr;
    GLint maxSide = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSide);
    // The taps live in one row of a texture.
    if ((int) SoftwareDevice::gaussianTaps (sigma).size() > maxSide)
        return nullptr;
    return std::make_unique<GlBlur> (*this, sigma);
}

juce::String GlDevice::prepareMeters()
{
    return impl->usable() ? juce::String() : juce::String ("the device is not ready");
}

bool GlDevice::blur (const juce::Image& source, juce::Image& destination, float sigma)
{
    if (! source.isValid() || ! destination.isValid() || source.getBounds() != destination.getBounds()
        || source.getFormat() != destination.getFormat() || source.getFormat() == juce::Image::RGB || ! impl->usable())
        return false;

    auto& d = *impl;
    if (sigma != d.tapsSigma)
    {
        d.taps = SoftwareDevice::gaussianTaps (sigma);
        d.tapTexture.fill ((int) d.taps.size(), 1, GL_R32F, GL_NEAREST, GL_RED, GL_FLOAT, d.taps.data(), 0);
        d.tapsSigma = sigma;
    }
    const auto w = source.getWidth(), h = source.getHeight();
    Impl::upload (d.source, source, GL_NEAREST);
    d.between.ensure (w, h, GL_RGBA32F, GL_NEAREST);
    d.target.ensure (w, h, GL_RGBA8, GL_NEAREST);

    glDisable (GL_BLEND);
    glUseProgram (d.blurProgram);
    glBindVertexArray (d.emptyArray);
    glUniform1i (glGetUniformLocation (d.blurProgram, "reach"), (GLint) d.taps.size() - 1);
    glUniform2i (glGetUniformLocation (d.blurProgram, "size"), w, h);
    d.bindSampler (d.blurProgram, "taps", 1, d.tapTexture);

    // Rows into the float plane, then columns into the bytes that are read back.
    const std::array<std::pair<const GlTexture*, const GlTexture*>, 2> passes { { { &d.source, &d.between }, { &d.between, &d.target } } };
    for (size_t i = 0; i < passes.size(); ++i)
    {
        if (! d.drawInto (*passes[i].second))
            return false;
        glUniform2i (glGetUniformLocation (d.blurProgram, "direction"), i == 0 ? 1 : 0, i == 0 ? 0 : 1);
        d.bindSampler (d.blurProgram, "source", 0, *passes[i].first);
        glDrawArrays (GL_TRIANGLES, 0, 3);
    }
    return d.readInto (destination);
}

bool GlDevice::drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend)
{
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB || ! texture.isValid() || texture.getFormat() == juce::Image::RGB)
        return false;
    if (count <= 0)
        return true;
    if (instances == nullptr || ! impl->usable())
        return false;

    auto& d = *impl;
    // Colours go in byte order, B, G, R, A: what the target's bytes hold.
    // Quads the software passes pass over are left out here too: the shaders would divide by
    // their extent.
    auto& swapped = d.instanceScratch;
    swapped.clear();
    for (int i = 0; i < count; ++i)
    {
        auto q = instances[i];
        if (! (q.extentX > 0.0f) || ! (q.extentY > 0.0f) || ! std::isfinite (q.centreX) || ! std::isfinite (q.centreY)
            || ! std::isfinite (q.extentX) || ! std::isfinite (q.extentY))
            continue;
        std::swap (q.red, q.blue);
        swapped.push_back (q);
    }
    if (swapped.empty())
        return true;

    Impl::upload (d.target, target, GL_NEAREST);
    Impl::upload (d.coverage, texture, GL_LINEAR);
    if (! d.drawInto (d.target))
        return false;

    glUseProgram (d.quadProgram);
    glBindVertexArray (d.vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, d.instanceBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (swapped.size() * sizeof (GpuFx::Instance)), swapped.data(), GL_STREAM_DRAW);
    glUniform2f (glGetUniformLocation (d.quadProgram, "viewport"), (float) target.getWidth(), (float) target.getHeight());
    glUniform1f (glGetUniformLocation (d.quadProgram, "cellU"), cellU);
    const auto red = isSingleChannelImage (texture) ? 0 : kGlRedByte;
    glUniform4f (glGetUniformLocation (d.quadProgram, "redMask"), red == 0 ? 1.0f : 0.0f, 0.0f, red == 2 ? 1.0f : 0.0f, 0.0f);
    d.bindSampler (d.quadProgram, "coverageTexture", 0, d.coverage);

    glEnable (GL_BLEND);
    glBlendEquation (GL_FUNC_ADD);
    glBlendFunc (GL_ONE, blend == GpuFx::Blend::over ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    glDrawArraysInstanced (GL_TRIANGLE_STRIP, 0, 4, (GLsizei) swapped.size());
    glDisable (GL_BLEND);
    glBindVertexArray (0);
    return d.readInto (target);
}

bool GlDevice::combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output)
{
    const auto fits = [&params] (const juce::Image* image)
    {
        return image != nullptr && image->isValid() && image->getFormat() == juce::Image::ARGB && image->getWidth() == (int) params.width
               && image->getHeight() == (int) params.height;
    };
    if (! fits (&picture) || ! fits (&output) || ! std::all_of (glows.begin(), glows.end(), fits) || ! impl->usable())
        return false;

    auto& d = *impl;
    const std::array<const juce::Image*, 4> inputs { &picture, glows[0], glows[1], glows[2] };
    const char* const names[] = { "picture", "glow0", "glow1", "glow2" };
    glUseProgram (d.meterProgram);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Without a glow the layers are never read: only the picture goes up.
        if (i > 0 && params.glow == 0)
            break;
        Impl::upload (d.meterInputs[i], *inputs[i], GL_NEAREST);
    }
    for (size_t i = 0; i < inputs.size(); ++i)
        d.bindSampler (d.meterProgram, names[i], (int) i, d.meterInputs[params.glow != 0 ? i : 0]);

    d.target.ensure ((int) params.width, (int) params.height, GL_RGBA8, GL_NEAREST);
    if (! d.drawInto (d.target))
        return false;
    glDisable (GL_BLEND);
    glBindVertexArray (d.emptyArray);
    glUniform3f (glGetUniformLocation (d.meterProgram, "alphas"), params.alphas[0], params.alphas[1], params.alphas[2]);
    glUniform2i (glGetUniformLocation (d.meterProgram, "size"), (GLint) params.width, (GLint) params.height);
    glUniform1f (glGetUniformLocation (d.meterProgram, "feather"), params.feather);
    glUniform1i (glGetUniformLocation (d.meterProgram, "glowing"), params.glow != 0 ? 1 : 0);
    glDrawArrays (GL_TRIANGLES, 0, 3);
    return d.readInto (output);
}
