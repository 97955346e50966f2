#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the movie writer calls, by name.
#define TONARIUM_FFMPEG_FUNCTIONS(X)    \
    X (av_audio_fifo_alloc)             \
    X (av_audio_fifo_free)              \
    X (av_audio_fifo_read)              \
    X (av_audio_fifo_size)              \
    X (av_audio_fifo_write)             \
    X (av_channel_layout_copy)          \
    X (av_channel_layout_default)       \
    X (av_dict_set)                     \
    X (av_frame_alloc)                  \
    X (av_frame_free)                   \
    X (av_frame_get_buffer)             \
    X (av_frame_ref)                    \
    X (av_frame_unref)                  \
    X (av_free)                         \
    X (av_freep)                        \
    X (av_interleaved_write_frame)      \
    X (av_malloc)                       \
    X (av_new_packet)                   \
    X (av_opt_set)                      \
    X (av_packet_alloc)                 \
    X (av_packet_copy_props)            \
    X (av_packet_free)                  \
    X (av_packet_move_ref)              \
    X (av_packet_ref)                   \
    X (av_packet_rescale_ts)            \
    X (av_packet_unref)                 \
    X (av_strerror)                     \
    X (av_write_trailer)                \
    X (avcodec_alloc_context3)          \
    X (avcodec_find_encoder)            \
    X (avcodec_find_encoder_by_name)    \
    X (avcodec_free_context)            \
    X (avcodec_open2)                   \
    X (avcodec_parameters_from_context) \
    X (avcodec_receive_packet)          \
    X (avcodec_send_frame)              \
    X (avformat_alloc_output_context2)  \
    X (avformat_free_context)           \
    X (avformat_new_stream)             \
    X (avformat_write_header)           \
    X (avio_alloc_context)              \
    X (avio_context_free)               \
    X (avio_flush)                      \
    X (avio_seek)                       \
    X (sws_freeContext)                 \
    X (sws_getCachedContext)            \
    X (sws_getCoefficients)             \
    X (sws_getColorspaceDetails)        \
    X (sws_scale)                       \
    X (sws_setColorspaceDetails)

/** FFmpeg's libraries, opened on the first video take instead of at start: with what they pull
    in they are well over a hundred shared libraries, and loading them at exec took most of a
    second of the application's start on a busy machine, for a feature most runs never use. */
class FfmpegLibrary
{
public:
    /** The functions, the libraries opened on the first call (later calls return at once); null
        with a sentence in error when a library or a function is missing. [[ any_thread ]] */
    static const FfmpegLibrary* load (juce::String& error);

    /** The functions once load() has succeeded; null before. [[ any_thread ]] */
    static const FfmpegLibrary* loaded() noexcept;

#define TONARIUM_FFMPEG_POINTER(name) decltype (&::name) name = nullptr;
    TONARIUM_FFMPEG_FUNCTIONS (TONARIUM_FFMPEG_POINTER)
#undef TONARIUM_FFMPEG_POINTER
};
