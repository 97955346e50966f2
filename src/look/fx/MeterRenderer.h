#pragma once

#include "look/fx/GpuFx.h"
#include "look/fx/LayerGlow.h"

#include <memory>
#include <vector>

namespace GpuFx
{
/** The meter ramp texture's size: three column groups of four texels, one group per span edge. */
inline constexpr int kMeterRampWidth = 12;
inline constexpr int kMeterRampHeight = 256;

/** A texel of the meter ramp texture: 255 in group 0, rising in group 1, falling in group 2,
    row 0 at the top of a span. */
juce::uint8 meterRampByte (int column, int row);

/** Fills an instance buffer from spans, one quad per span sampling its edge's ramp group. The
    buffer is replaced only when it is too short (room for at least 256 bytes' worth). */
void spanInstances (std::vector<Instance>& buffer, const std::vector<Span>& spans);

/** The instanced quad pass: clears the target to transparent, then lays the quads over it
    (premultiplied source-over). False when the device pass failed. */
bool encodeQuads (Device& device, juce::Image& target, const std::vector<Instance>& instances, int count, const juce::Image& texture, float cellU);

/** Lays the emitter's three-layer glow beneath the picture into the output. Without a glow,
    an opacity above 0 or an emitter image the picture stands alone and nothing is blurred.
    False when a pass failed or the output could not be made; nothing is drawn then. */
bool encodeMeterCombine (Switchboard& board,
                         const juce::Image& picture,
                         const juce::Image* emitter,
                         const LayerGlow* glow,
                         std::array<juce::Image, 3>& glowTextures,
                         OutputImage& output,
                         int width,
                         int height);

/** Draws two span lists, a picture and an emitter layer, into an image, with the emitter
    layer's glow beneath the picture. Callers ask `active()` and `metersSupported()` first and
    report a null image through `reportFailure`.
    [[ message_thread ]]
*/
class MeterRenderer
{
public:
    explicit MeterRenderer (Switchboard& board = global());
    ~MeterRenderer();

    /** The picture over the emitters' glow, or a null image when the device is not ready, the
        size is empty or a pass failed. The image is the renderer's own: valid until its next
        render call at the same size, and only read by the caller, as a call whose size, spans
        and glow match the last one's in every bit returns it unchanged. */
    juce::Image render (int width, int height, const std::vector<Span>& picture, const std::vector<Span>& emitters, const LayerGlow* glow);

private:
    struct Impl;
    Switchboard& board;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterRenderer)
};
} // namespace GpuFx
