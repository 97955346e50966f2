#include "platform/video/FfmpegMovieWriter.h"

#include "base/BrokenPipe.h"
#include "base/TonariumLog.h"
#include "platform/video/VideoTakeTexts.h"

#include "platform/video/FfmpegLibrary.h"
#include "platform/video/H264Repeats.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kIoBufferBytes = 1 << 16;
constexpr int kDefaultAudioBitrateBps = 256000;
constexpr int kProResProfile4444 = 4;
constexpr const char* kH264Preset = "veryfast"; // real time at 1080p60 on a few cores
// Each picture's frame comes back from the encoder before the next is sent, so a repeat, a frame
// of our own (H264Repeats), can follow it at once: threads share out each frame's slices, and
// nothing is held back to look ahead.
constexpr const char* kH264Tune = "zerolatency";
constexpr const char* kH264Quality = "20";               // constant rate factor when no bit rate is set
constexpr juce::int64 kMaxSilenceGapFrames = 48000 * 60; // a gap longer than this is a caller's fault
constexpr size_t kVideoQueueDepth = 8;                   // new pictures waiting for the encoder before it says "not ready"
constexpr int kEncoderThreads = 0;                       // the codec's own choice: one per core
// The pictures give way to the sound: where the audio device's thread is not real-time (a JACK
// server run without it) encoders at its priority, on a loaded machine, take the time it needs and
// the device skips whole periods of the take's input. A picture left out is counted and told of.
constexpr int kEncoderNice = 10;
// FFmpeg's two ProRes encoders both write 4444 with alpha; this one costs about a quarter of the
// other's time a frame and gives the alpha back exactly (bench/ProResBench.cpp).
constexpr const char* kAlphaEncoder = "prores_aw";
// B-frames make the encoder's work per frame half as much again when the whole window changes
// (a scrolling roll, particles), the very frames a busy machine drops; without them a take of a
// window where little moves is about a third larger, at 1080p still under half a megabit a second.
constexpr int kH264BFrames = 0;
// A repeat copies the frame before: with one reference frame, every reference a later frame
// makes is to that same picture.
constexpr int kH264References = 1;
constexpr int kKeyframeSeconds = 2;
// Disk space taken beside the movie at the start and given back when the disk fills, so the
// index that makes the frames written playable still fits.
constexpr juce::int64 kSpaceReserveBytes = 16 * 1024 * 1024;
// What the index costs per packet, and a margin besides, when a file-size limit is near.
constexpr juce::int64 kIndexBytesPerPacket = 16;
constexpr juce::int64 kIndexMarginBytes = 64 * 1024;

/** Runs f on a thread of its own lowered by kEncoderNice below the caller (an application
    started niced gives way the same), and waits for it: the threads f starts are born at that
    priority. */
template <typename F>
void belowTheSound (F&& f)
{
    std::thread ([&f]
                 {
                     const auto self = (id_t) ::syscall (SYS_gettid);
                     errno = 0;
                     const int own = ::getpriority (PRIO_PROCESS, self);
                     ::setpriority (PRIO_PROCESS, self, juce::jmin (19, (errno == 0 ? own : 0) + kEncoderNice));
                     f(); })
        .join();
}

/** The libraries' functions: only ever called once open() has loaded them. */
const FfmpegLibrary& ff()
{
    return *FfmpegLibrary::loaded();
}

juce::String ffmpegReason (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    ff().av_strerror (code, text, sizeof (text));
    return text;
}

template <typename T, void (*Free) (T**)>
struct AvPtr
{
    T* p = nullptr;
    ~AvPtr() { Free (&p); }
};

// Nothing was made without the libraries, so there is nothing to free.
void freeCodec (AVCodecContext** c)
{
    if (*c != nullptr)
        ff().avcodec_free_context (c);
}
void freeFrame (AVFrame** f)
{
    if (*f != nullptr)
        ff().av_frame_free (f);
}
void freePacket (AVPacket** p)
{
    if (*p != nullptr)
        ff().av_packet_free (p);
}
} // namespace

//==============================================================================
struct FfmpegMovieWriter::Impl
{
    struct AudioTrack
    {
        AvPtr<AVCodecContext, freeCodec> codec;
        AvPtr<AVFrame, freeFrame> frame;
        AVStream* stream = nullptr;
        AvPtr<AVPacket, freePacket> packet;
        AVAudioFifo* fifo = nullptr;
        juce::int64 nextInputFrame = 0; // movie time of the next sample the fifo takes
        juce::int64 encodedFrames = 0;  // samples handed to the encoder, its pts
    };

    Settings settings;
    int fd = -1;
    std::atomic<juce::int64> bytes { 0 };

    // Pictures and sound come from two threads; each encodes on its own and only the muxer, the
    // file and the failure are shared, under this lock. It is never held while encoding.
    std::mutex muxing;
    juce::int64 position = 0;
    int lastErrno = 0;
    std::atomic<bool> failed { false };
    juce::String failure;
    bool finished = false; // finish runs after both threads are done

    // A take stopped short of losing data (the disk filled, or the file neared the size limit)
    // keeps every packet it wrote, and its index still fits: finish closes it playable.
    std::atomic<bool> dataLost { false };
    juce::File reserve;                           // beside the movie, while it is held
    juce::int64 fileLimit = -1;                   // the process's file-size limit, or -1
    juce::int64 headerBytes = 0, handedBytes = 0; // under muxing
    juce::int64 handedPackets = 0;                // under muxing

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AvPtr<AVCodecContext, freeCodec> video;
    AvPtr<AVPacket, freePacket> videoPacket;
    AVStream* videoStream = nullptr;
    SwsContext* scaler = nullptr;
    juce::int64 lastFrameIndex = -1;

    // The last picture converted and its frame; a repeated slot references the same pixels. A
    // new picture gets new buffers, since frames still waiting hold the old ones.
    juce::Image convertedFrom;
    AvPtr<AVFrame, freeFrame> converted;

    // Pictures are encoded on a thread of the writer's own, so the caller never waits on the
    // encoder: when kVideoQueueDepth new pictures wait it is told "not ready" and repeats the
    // last one instead. A repeat is not encoded again: in an intra-only codec (ProRes) its slot
    // gets a copy of that picture's packet, in H.264 a frame of skips, so it costs the encoder
    // nothing.
    struct Queued
    {
        AVFrame* frame = nullptr; // null: a copy of the last picture's packet
        juce::int64 pts = 0;
    };
    std::thread videoEncoder;
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Queued> queued;
    size_t queuedPictures = 0; // new pictures among the queued, under queueLock
    bool encoderStopping = false;
    bool copiesRepeats = false;

    // The encoder thread's own: the last picture sent, the packet it came back as, and the slots
    // to repeat it in once it does (a threaded encoder gives it back frames later).
    juce::int64 lastSentPts = -1;
    AvPtr<AVFrame, freeFrame> lastSent; // H.264: encoded again whole where a keyframe is due
    AvPtr<AVPacket, freePacket> lastPicturePacket;
    juce::int64 lastPicturePts = -1;
    std::deque<std::pair<juce::int64, juce::int64>> repeatsWaiting; // the picture's pts, the slot's

    // H.264 repeats a picture with a frame of skipped macroblocks instead of encoding it again;
    // a keyframe still comes every kKeyframeSeconds of slots, still window or not, for seeking.
    H264Repeats h264;
    juce::int64 lastKeyPts = -1;
    std::vector<uint8_t> renumbered;
    std::vector<uint8_t> straightAlpha;
    std::vector<std::unique_ptr<AudioTrack>> tracks;
    std::vector<float> planes[2];

    ~Impl() { release(); }

    void release()
    {
        stopVideoEncoder();
        for (auto& q : queued)
            if (q.frame != nullptr)
                ff().av_frame_free (&q.frame);
        queued.clear();
        queuedPictures = 0;
        for (auto& t : tracks)
            if (t->fifo != nullptr)
                ff().av_audio_fifo_free (std::exchange (t->fifo, nullptr));
        tracks.clear();
        if (scaler != nullptr)
            ff().sws_freeContext (std::exchange (scaler, nullptr));
        if (format != nullptr)
            ff().avformat_free_context (std::exchange (format, nullptr));
        if (io != nullptr)
        {
            ff().av_freep (&io->buffer);
            ff().avio_context_free (&io);
        }
        if (fd >= 0)
            ::close (std::exchange (fd, -1));
        giveBackReserve();
    }

    /** Takes the reserve beside the movie; without room for it the take goes on without. */
    void takeReserve()
    {
        const auto path = settings.file.getSiblingFile ("." + settings.file.getFileName() + ".reserve");
        const int reserveFd = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (reserveFd < 0)
            return;
        const bool held = ::posix_fallocate (reserveFd, 0, (off_t) kSpaceReserveBytes) == 0;
        ::close (reserveFd);
        if (held)
            reserve = path;
        else
            path.deleteFile();
    }

    /** True when there was a reserve to give back. */
    bool giveBackReserve()
    {
        if (reserve == juce::File())
            return false;
        ::unlink (reserve.getFullPathName().toRawUTF8());
        reserve = juce::File();
        return true;
    }

    /** Ends the take for a reason while the file stays whole. Called under muxing. */
    void stopShort (int code)
    {
        if (failed.load())
            return;
        failure = std::strerror (code);
        failed = true;
        TonariumLog::write ("Video: writing " + settings.file.getFullPathName() + " stopped: " + failure + "; what was written is kept playable.");
    }

    /** Whether a packet of `size` bytes, and the index of every packet so far, would pass the
        file-size limit. Called under muxing. */
    bool wouldPassLimit (int size) const
    {
        return fileLimit >= 0 && headerBytes + handedBytes + size + (handedPackets + 1) * kIndexBytesPerPacket + kIndexMarginBytes > fileLimit;
    }

    //==============================================================================
    // The file's own IO, so each failed write keeps the system's reason. The path may name a
    // FIFO whose reader goes away: that write fails with EPIPE and ends the take, not the process.
    static int writePacket (void* opaque, uint8_t* data, int size)
    {
        auto& self = *static_cast<Impl*> (opaque);
        for (int done = 0; done < size;)
        {
            const auto n = BrokenPipe::write (self.fd, data + done, (size_t) (size - done));
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                if ((errno == ENOSPC || errno == EDQUOT) && self.giveBackReserve())
                {
                    self.stopShort (ENOSPC); // writes under muxing, or at open
                    continue;
                }
                self.lastErrno = errno;
                self.dataLost = true;
                return AVERROR (errno);
            }
            done += (int) n;
            self.position += n;
            if (self.position > self.bytes.load (std::memory_order_relaxed))
                self.bytes.store (self.position, std::memory_order_relaxed);
        }
        return size;
    }

    static int64_t seek (void* opaque, int64_t offset, int whence)
    {
        auto& self = *static_cast<Impl*> (opaque);
        if (whence == AVSEEK_SIZE)
            return self.bytes.load (std::memory_order_relaxed);
        const auto to = ::lseek (self.fd, offset, whence & ~AVSEEK_FORCE);
        if (to < 0)
        {
            self.lastErrno = errno;
            self.dataLost = true;
            return AVERROR (errno);
        }
        self.position = to;
        return to;
    }

    //==============================================================================
    /** The first failure, from either thread, is the one every later call gives. */
    bool fail (juce::String& error, int code)
    {
        const std::lock_guard<std::mutex> guard (muxing);
        if (! failed.load())
        {
            const auto reason = lastErrno != 0 ? juce::String (std::strerror (lastErrno)) : ffmpegReason (code);
            failure = reason;
            failed = true;
            TonariumLog::write ("Video: writing " + settings.file.getFullPathName() + " failed: " + reason);
        }
        error = failure;
        return false;
    }

    bool refuseAfterFailure (juce::String& error)
    {
        const std::lock_guard<std::mutex> guard (muxing);
        error = failure.isNotEmpty() ? failure : VideoTakeTexts::fileNotOpen;
        return false;
    }

    bool usable() const { return format != nullptr && ! failed.load() && ! finished; }

    //==============================================================================
    void runVideoEncoder()
    {
        for (;;)
        {
            Queued item;
            {
                std::unique_lock<std::mutex> guard (queueLock);
                queueChanged.wait (guard, [this]
                                   { return ! queued.empty() || encoderStopping; });
                if (queued.empty())
                    return;
                item = queued.front();
            }
            const bool queuedPicture = item.frame != nullptr;
            if (! queuedPicture && h264.started() && keyframeDue (item.pts))
                item.frame = wholeAgain (item.pts); // null without memory: a repeat after all
            const bool encoded = item.frame != nullptr;
            int sent = 0;
            if (failed.load())
                sent = 0;
            else if (! encoded)
                sent = repeatLastPicture (item.pts);
            else
            {
                lastSentPts = item.pts;
                if (h264.started())
                {
                    if (keyframeDue (item.pts))
                        item.frame->pict_type = AV_PICTURE_TYPE_I;
                    ff().av_frame_unref (lastSent.p);
                    if (ff().av_frame_ref (lastSent.p, item.frame) < 0)
                        ff().av_frame_unref (lastSent.p);
                }
                sent = encode (video.p, videoStream, item.frame, videoPacket.p);
            }
            if (encoded)
                ff().av_frame_free (&item.frame);
            if (sent < 0)
            {
                juce::String ignored;
                fail (ignored, sent);
            }
            {
                // Popped only once encoded, so "ready" means the encoder caught up.
                const std::lock_guard<std::mutex> guard (queueLock);
                queued.pop_front();
                if (queuedPicture)
                    --queuedPictures;
            }
            queueChanged.notify_all();
        }
    }

    /** The slot at pts repeats the last picture sent, now when the encoder gave it back already,
        else right after it does. */
    int repeatLastPicture (juce::int64 pts)
    {
        if (lastPicturePts != lastSentPts)
        {
            repeatsWaiting.emplace_back (lastSentPts, pts);
            return 0;
        }
        return writeRepeat (pts);
    }

    int writeRepeat (juce::int64 pts)
    {
        AvPtr<AVPacket, freePacket> copy;
        copy.p = ff().av_packet_alloc();
        if (copy.p == nullptr)
            return AVERROR (ENOMEM);
        if (h264.started())
        {
            const auto& skips = h264.repeat();
            if (ff().av_new_packet (copy.p, (int) skips.size()) < 0)
                return AVERROR (ENOMEM);
            std::memcpy (copy.p->data, skips.data(), skips.size());
        }
        else if (ff().av_packet_ref (copy.p, lastPicturePacket.p) < 0)
        {
            return AVERROR (ENOMEM);
        }
        copy.p->pts = copy.p->dts = pts;
        return writePacketOf (video.p, videoStream, copy.p);
    }

    bool keyframeDue (juce::int64 pts) const
    {
        return lastKeyPts < 0 || pts - lastKeyPts >= (juce::int64) kKeyframeSeconds * settings.fps;
    }

    /** The last picture sent, for the slot at pts. */
    AVFrame* wholeAgain (juce::int64 pts)
    {
        if (lastSent.p->buf[0] == nullptr)
            return nullptr;
        auto* frame = ff().av_frame_alloc();
        if (frame == nullptr || ff().av_frame_ref (frame, lastSent.p) < 0)
        {
            ff().av_frame_free (&frame);
            return nullptr;
        }
        frame->pts = pts;
        return frame;
    }

    /** Numbers an H.264 frame of the encoder's after the repeats written before it. */
    int renumberH264 (AVPacket* packet)
    {
        if (! h264.renumber (packet->data, (size_t) packet->size, renumbered))
        {
            TonariumLog::write ("Video: a frame of the H.264 encoder could not be read to number it.");
            return AVERROR_INVALIDDATA;
        }
        AvPtr<AVPacket, freePacket> numbered;
        numbered.p = ff().av_packet_alloc();
        if (numbered.p == nullptr || ff().av_new_packet (numbered.p, (int) renumbered.size()) < 0 || ff().av_packet_copy_props (numbered.p, packet) < 0)
            return AVERROR (ENOMEM);
        std::memcpy (numbered.p->data, renumbered.data(), renumbered.size());
        ff().av_packet_unref (packet);
        ff().av_packet_move_ref (packet, numbered.p);
        return 0;
    }

    /** Ends the encoder's thread once every frame handed over is encoded. */
    void stopVideoEncoder()
    {
        if (! videoEncoder.joinable())
            return;
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            encoderStopping = true;
        }
        queueChanged.notify_all();
        videoEncoder.join();
    }

    /** Queues the converted picture for slot frameIndex; a repeat the encoder need not see
        queues only its slot. */
    bool queueFrame (juce::int64 frameIndex, bool repeat)
    {
        AVFrame* frame = nullptr;
        if (! repeat || ! copiesRepeats)
        {
            frame = ff().av_frame_alloc();
            if (frame == nullptr || ff().av_frame_ref (frame, converted.p) < 0)
            {
                ff().av_frame_free (&frame);
                return false;
            }
            frame->pts = frameIndex;
        }
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            queued.push_back ({ frame, frameIndex });
            if (frame != nullptr)
                ++queuedPictures;
        }
        queueChanged.notify_all();
        return true;
    }

    bool videoQueueHasRoom()
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        return queuedPictures < kVideoQueueDepth;
    }

    bool newConvertedFrame()
    {
        ff().av_frame_unref (converted.p);
        converted.p->format = video.p->pix_fmt;
        converted.p->width = video.p->width;
        converted.p->height = video.p->height;
        return ff().av_frame_get_buffer (converted.p, 0) >= 0;
    }

    /** Sends one frame (null flushes) and writes every packet the encoder has ready; the packet
        is the calling thread's own. */
    int encode (AVCodecContext* codec, AVStream* stream, const AVFrame* frame, AVPacket* packet)
    {
        if (const auto sent = ff().avcodec_send_frame (codec, frame); sent < 0)
            return sent;

        for (;;)
        {
            const auto got = ff().avcodec_receive_packet (codec, packet);
            if (got == AVERROR (EAGAIN) || got == AVERROR_EOF)
                return 0;
            if (got < 0)
                return got;

            const bool picture = copiesRepeats && codec == video.p;
            if (picture && h264.started())
            {
                if (const auto numbered = renumberH264 (packet); numbered < 0)
                    return numbered;
                if ((packet->flags & AV_PKT_FLAG_KEY) != 0)
                    lastKeyPts = packet->pts;
            }
            else if (picture)
            {
                ff().av_packet_unref (lastPicturePacket.p);
                if (ff().av_packet_ref (lastPicturePacket.p, packet) < 0)
                    return AVERROR (ENOMEM);
            }
            if (picture)
                lastPicturePts = packet->pts;
            if (const auto written = writePacketOf (codec, stream, packet); written < 0)
                return written;
            for (; picture && ! repeatsWaiting.empty() && repeatsWaiting.front().first == lastPicturePts; repeatsWaiting.pop_front())
                if (const auto written = writeRepeat (repeatsWaiting.front().second); written < 0)
                    return written;
        }
    }

    /** Hands one packet, stamped in the codec's time base, to the muxer. */
    int writePacketOf (AVCodecContext* codec, AVStream* stream, AVPacket* packet)
    {
        ff().av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const std::lock_guard<std::mutex> guard (muxing);
        if (! failed.load() && wouldPassLimit (packet->size))
            stopShort (EFBIG);
        if (failed.load())
        {
            ff().av_packet_unref (packet);
            return AVERROR (EIO); // the other thread's failure already ended the file
        }
        handedBytes += packet->size;
        ++handedPackets;
        if (const auto written = ff().av_interleaved_write_frame (format, packet); written < 0)
            return written;
        return format->pb->error < 0 ? format->pb->error : 0;
    }

    //==============================================================================
    bool openVideo (juce::String& error)
    {
        const bool alpha = settings.alpha;
        const auto* codec = ff().avcodec_find_encoder_by_name (alpha ? kAlphaEncoder : "libx264");
        const auto refuse = [&]
        {
            error = alpha ? VideoTakeTexts::cannotEncodeAlpha : VideoTakeTexts::cannotAddVideoTrack;
            return false;
        };
        if (codec == nullptr)
            return refuse();

        video.p = ff().avcodec_alloc_context3 (codec);
        auto& c = *video.p;
        configurePictures (c);

        if (alpha)
        {
            c.pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            c.profile = kProResProfile4444;
        }
        else
        {
            configureH264 (c);
        }

        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        // The codec's threads are started by the thread that opens it, at its priority.
        int opened = -1;
        belowTheSound ([&]
                       {
                           opened = ff().avcodec_open2 (&c, codec, nullptr);
                           if (opened >= 0 && ! alpha)
                               startH264Repeats (codec); });
        if (opened < 0)
            return refuse();

        videoStream = ff().avformat_new_stream (format, nullptr);
        if (videoStream == nullptr || ff().avcodec_parameters_from_context (videoStream->codecpar, &c) < 0)
            return refuse();
        videoStream->time_base = c.time_base;
        videoStream->avg_frame_rate = c.framerate;
        videoStream->r_frame_rate = c.framerate;

        copiesRepeats = alpha || h264.started(); // ProRes: every frame stands alone
        converted.p = ff().av_frame_alloc();
        lastSent.p = ff().av_frame_alloc();
        lastPicturePacket.p = ff().av_packet_alloc();
        return (converted.p != nullptr && lastSent.p != nullptr && lastPicturePacket.p != nullptr) || refuse();
    }

    /** The pictures' size, rate and colours, as every codec takes them. */
    void configurePictures (AVCodecContext& c) const
    {
        c.width = settings.width;
        c.height = settings.height;
        c.time_base = { 1, settings.fps };
        c.framerate = { settings.fps, 1 };
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = AVCOL_TRC_BT709;
        c.colorspace = AVCOL_SPC_BT709;
        // ProRes, like H.264 here, carries video range: the scaler converts to it and the stream
        // says so, so players show the window's own levels.
        c.color_range = AVCOL_RANGE_MPEG;
        c.thread_count = kEncoderThreads;
    }

    void configureH264 (AVCodecContext& c) const
    {
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.gop_size = kKeyframeSeconds * settings.fps;
        ff().av_opt_set (c.priv_data, "preset", kH264Preset, 0);
        ff().av_opt_set (c.priv_data, "tune", kH264Tune, 0);
        ff().av_opt_set (c.priv_data, "weightp", "none", 0); // a weighted copy would be a second reference
        ff().av_opt_set (c.priv_data, "forced-idr", "1", 0);
        c.max_b_frames = kH264BFrames;
        c.refs = kH264References;
        if (settings.videoBitrateBps > 0)
        {
            c.bit_rate = settings.videoBitrateBps;
            c.rc_max_rate = settings.videoBitrateBps;
            c.rc_buffer_size = 2 * settings.videoBitrateBps;
        }
        else
        {
            ff().av_opt_set (c.priv_data, "crf", kH264Quality, 0);
        }
    }

    /** A second encoder of the same settings makes the frame an unchanged picture gives, every
        macroblock skipped, for repeats. Without it (different parameter sets, a stream that
        cannot be renumbered) every slot is encoded. */
    void startH264Repeats (const AVCodec* codec)
    {
        const auto& c = *video.p;
        AvPtr<AVCodecContext, freeCodec> twin;
        AvPtr<AVFrame, freeFrame> flat;
        AvPtr<AVPacket, freePacket> packet;
        twin.p = ff().avcodec_alloc_context3 (codec);
        flat.p = ff().av_frame_alloc();
        packet.p = ff().av_packet_alloc();
        if (twin.p == nullptr || flat.p == nullptr || packet.p == nullptr)
            return;
        auto& t = *twin.p;
        configurePictures (t);
        configureH264 (t);
        t.flags = c.flags;
        if (ff().avcodec_open2 (&t, codec, nullptr) < 0)
            return;
        const bool sameSets = t.extradata_size == c.extradata_size && c.extradata_size > 0
                              && std::memcmp (t.extradata, c.extradata, (size_t) c.extradata_size) == 0;

        // An even grey comes back exactly from its first frame, so the second has nothing to add.
        flat.p->format = c.pix_fmt;
        flat.p->width = c.width;
        flat.p->height = c.height;
        if (! sameSets || ff().av_frame_get_buffer (flat.p, 0) < 0)
        {
            TonariumLog::write ("Video: H.264 repeats are encoded whole; the encoder's settings differ between two runs.");
            return;
        }
        for (int plane = 0; plane < 3; ++plane)
            std::memset (flat.p->data[plane], plane == 0 ? 16 : 128, (size_t) flat.p->linesize[plane] * (size_t) (plane == 0 ? c.height : c.height / 2));
        for (int n = 0; n < 2; ++n)
        {
            flat.p->pts = n;
            if (ff().avcodec_send_frame (&t, flat.p) < 0 || ff().avcodec_receive_packet (&t, packet.p) < 0)
                return;
            if (n == 1 && ! h264.start (c.extradata, (size_t) c.extradata_size, packet.p->data, (size_t) packet.p->size))
                TonariumLog::write ("Video: H.264 repeats are encoded whole; the encoder's stream cannot be renumbered.");
            ff().av_packet_unref (packet.p);
        }
    }

    bool openAudio (int index, juce::String& error)
    {
        auto track = std::make_unique<AudioTrack>();
        const auto refuse = [&]
        {
            error = VideoTakeTexts::cannotAddAudioTrack (index + 1, settings.audioTracks);
            return false;
        };

        const auto* codec = ff().avcodec_find_encoder (AV_CODEC_ID_AAC);
        if (codec == nullptr)
            return refuse();

        track->codec.p = ff().avcodec_alloc_context3 (codec);
        auto& c = *track->codec.p;
        c.sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.sample_rate = (int) settings.sampleRate;
        c.time_base = { 1, c.sample_rate };
        c.bit_rate = settings.audioBitrateBps > 0 ? settings.audioBitrateBps : kDefaultAudioBitrateBps;
        ff().av_channel_layout_default (&c.ch_layout, 2);
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ff().avcodec_open2 (&c, codec, nullptr) < 0)
            return refuse();

        track->stream = ff().avformat_new_stream (format, nullptr);
        if (track->stream == nullptr || ff().avcodec_parameters_from_context (track->stream->codecpar, &c) < 0)
            return refuse();
        track->stream->time_base = c.time_base;

        // QuickTime keeps a track's name in its handler; "title" is the name other readers look for.
        const auto title = settings.trackTitles[index].toRawUTF8();
        ff().av_dict_set (&track->stream->metadata, "title", title, 0);
        ff().av_dict_set (&track->stream->metadata, "handler_name", title, 0);

        track->fifo = ff().av_audio_fifo_alloc (AV_SAMPLE_FMT_FLTP, 2, c.frame_size);
        track->frame.p = ff().av_frame_alloc();
        track->packet.p = ff().av_packet_alloc();
        if (track->fifo == nullptr || track->frame.p == nullptr || track->packet.p == nullptr)
            return refuse();

        tracks.push_back (std::move (track));
        return true;
    }

    //==============================================================================
    bool encodeAudioFrames (AudioTrack& t, bool flushTail)
    {
        auto& c = *t.codec.p;
        for (;;)
        {
            const int available = ff().av_audio_fifo_size (t.fifo);
            const int n = available >= c.frame_size ? c.frame_size : (flushTail ? available : 0);
            if (n <= 0)
                return true;

            auto* f = t.frame.p;
            ff().av_frame_unref (f);
            f->format = c.sample_fmt;
            f->nb_samples = n;
            f->sample_rate = c.sample_rate;
            ff().av_channel_layout_copy (&f->ch_layout, &c.ch_layout);
            if (ff().av_frame_get_buffer (f, 0) < 0 || ff().av_audio_fifo_read (t.fifo, (void**) f->data, n) != n)
                return false;
            f->pts = t.encodedFrames;
            t.encodedFrames += n;
            if (encode (&c, t.stream, f, t.packet.p) < 0)
                return false;
        }
    }

    bool pushAudio (AudioTrack& t, const float* interleaved, int frames)
    {
        for (auto& p : planes)
            p.resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            planes[0][(size_t) i] = interleaved != nullptr ? interleaved[2 * i] : 0.0f;
            planes[1][(size_t) i] = interleaved != nullptr ? interleaved[2 * i + 1] : 0.0f;
        }
        void* data[] { planes[0].data(), planes[1].data() };
        if (ff().av_audio_fifo_write (t.fifo, data, frames) != frames)
            return false;
        t.nextInputFrame += frames;
        return encodeAudioFrames (t, false);
    }

    //==============================================================================
    /** Points the scaler at the picture's pixels, unpremultiplying first for an alpha movie. */
    bool convert (const juce::Image& picture)
    {
        const auto source = picture.getFormat() == juce::Image::SingleChannel ? picture.convertedToFormat (juce::Image::ARGB) : picture;
        const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
        const bool fourBytes = pixels.pixelStride == 4;
        const auto sourceFormat = fourBytes ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;

        const uint8_t* rows = pixels.data;
        int stride = pixels.lineStride;
        if (settings.alpha && fourBytes)
        {
            // JUCE keeps alpha premultiplied; movies with alpha carry it straight.
            stride = pixels.width * 4;
            straightAlpha.resize ((size_t) stride * (size_t) pixels.height);
            for (int y = 0; y < pixels.height; ++y)
            {
                const auto* in = pixels.getLinePointer (y);
                auto* out = straightAlpha.data() + (size_t) y * (size_t) stride;
                for (int x = 0; x < pixels.width * 4; x += 4)
                {
                    const int a = in[x + 3];
                    for (int k = 0; k < 3; ++k)
                        out[x + k] = (uint8_t) (a == 0 ? 0 : juce::jmin (255, (in[x + k] * 255 + a / 2) / a));
                    out[x + 3] = (uint8_t) a;
                }
            }
            rows = straightAlpha.data();
        }

        scaler = ff().sws_getCachedContext (scaler, pixels.width, pixels.height, sourceFormat, settings.width, settings.height, (AVPixelFormat) converted.p->format, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
            return false;

        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        int *srcTable = nullptr, *dstTable = nullptr;
        ff().sws_getColorspaceDetails (scaler, &srcTable, &srcRange, &dstTable, &dstRange, &brightness, &contrast, &saturation);
        const auto* bt709 = ff().sws_getCoefficients (SWS_CS_ITU709);
        ff().sws_setColorspaceDetails (scaler, bt709, 1, bt709, 0, brightness, contrast, saturation);

        const uint8_t* srcSlices[] { rows };
        const int srcStrides[] { stride };
        return ff().sws_scale (scaler, srcSlices, srcStrides, 0, pixels.height, converted.p->data, converted.p->linesize) > 0;
    }
};

//==============================================================================
FfmpegMovieWriter::FfmpegMovieWriter()
    : impl (std::make_unique<Impl>())
{
}

FfmpegMovieWriter::~FfmpegMovieWriter() = default;

bool FfmpegMovieWriter::open (const Settings& settings, juce::String& error)
{
    jassert (impl->format == nullptr);
    auto& s = *impl;
    s.settings = settings;
    s.settings.fps = juce::jmax (1, settings.fps);
    if (settings.sampleRate <= 0.0)
        s.settings.sampleRate = 48000.0;
    while (s.settings.trackTitles.size() < settings.audioTracks)
        s.settings.trackTitles.add ("Tonarium T" + juce::String (s.settings.trackTitles.size() + 1));

    if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 || settings.height % 2 != 0)
    {
        jassertfalse; // the recorder makes the size even
        error = VideoTakeTexts::cannotAddVideoTrack;
        return false;
    }

    // The libraries load with the first take, not with the application.
    if (FfmpegLibrary::load (error) == nullptr)
        return false;

    // A file-size limit would otherwise end the whole application with SIGXFSZ; ignored, the
    // write fails with EFBIG and the take ends with that reason.
    std::signal (SIGXFSZ, SIG_IGN);

    const auto path = settings.file.getFullPathName();
    s.fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto refuse = [&] (const juce::String& sentence)
    {
        // Nothing was recorded yet: a half-made file would only look like a broken take. Only a
        // plain file is removed; the path may name a device.
        struct stat made
        {
        };
        const bool created = s.fd >= 0 && ::fstat (s.fd, &made) == 0 && S_ISREG (made.st_mode);
        error = sentence;
        s.release();
        if (created)
            settings.file.deleteFile();
        return false;
    };
    if (s.fd < 0)
    {
        TonariumLog::write ("Video: could not create " + path + ": " + juce::String (std::strerror (errno)));
        return refuse (VideoTakeTexts::cannotCreateFile);
    }

    const char* muxer = settings.container == Container::mpeg4 ? "mp4" : "mov";
    if (ff().avformat_alloc_output_context2 (&s.format, nullptr, muxer, nullptr) < 0 || s.format == nullptr)
        return refuse (VideoTakeTexts::cannotCreateFile);

    auto* buffer = static_cast<unsigned char*> (ff().av_malloc (kIoBufferBytes));
    s.io = ff().avio_alloc_context (buffer, kIoBufferBytes, 1, impl.get(), nullptr, &Impl::writePacket, &Impl::seek);
    if (s.io == nullptr)
    {
        ff().av_free (buffer);
        return refuse (VideoTakeTexts::cannotCreateFile);
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.videoPacket.p = ff().av_packet_alloc();
    if (s.videoPacket.p == nullptr)
        return refuse (VideoTakeTexts::cannotCreateFile);

    juce::String trackError;
    if (! s.openVideo (trackError))
        return refuse (trackError);
    for (int t = 0; t < settings.audioTracks; ++t)
        if (! s.openAudio (t, trackError))
            return refuse (trackError);

    if (rlimit limit {}; ::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s.fileLimit = (juce::int64) limit.rlim_cur;
    s.takeReserve();

    const auto header = ff().avformat_write_header (s.format, nullptr);
    if (header < 0)
    {
        const auto reason = s.lastErrno != 0 ? juce::String (std::strerror (s.lastErrno)) : ffmpegReason (header);
        TonariumLog::write ("Video: could not start " + path + ": " + reason);
        return refuse (s.lastErrno != 0 ? VideoTakeTexts::writeFailed (reason, settings.file.getParentDirectory().getBytesFreeOnVolume())
                                        : VideoTakeTexts::cannotStartWriting);
    }
    s.headerBytes = ff().avio_seek (s.io, 0, SEEK_CUR); // what avio_tell does, through the loaded library
    belowTheSound ([&s]
                   { s.videoEncoder = std::thread ([&s]
                                                   { s.runVideoEncoder(); }); });
    return true;
}

bool FfmpegMovieWriter::writeVideoFrame (const juce::Image& picture, juce::int64 frameIndex, juce::String& error)
{
    auto& s = *impl;
    if (! s.usable())
        return s.refuseAfterFailure (error);
    if (frameIndex <= s.lastFrameIndex || ! picture.isValid())
    {
        jassertfalse; // one picture per slot, slots in order
        error = VideoTakeTexts::frameOutOfOrder;
        return false;
    }

    // A picture is never changed once handed over, so one already converted is only referenced.
    const bool repeat = picture.getPixelData() == s.convertedFrom.getPixelData();
    if (! repeat)
    {
        s.convertedFrom = {};
        if (! s.newConvertedFrame())
            return s.fail (error, AVERROR (ENOMEM));
        if (! s.convert (picture))
            return s.fail (error, AVERROR (EINVAL));
        s.convertedFrom = picture;
    }

    s.lastFrameIndex = frameIndex;
    if (! s.queueFrame (frameIndex, repeat))
        return s.fail (error, AVERROR (ENOMEM));
    return true;
}

bool FfmpegMovieWriter::readyForVideo()
{
    auto& s = *impl;
    return ! s.usable() || s.videoQueueHasRoom();
}

bool FfmpegMovieWriter::writeAudio (int track, const float* interleavedStereo, int frames, juce::int64 startFrame, juce::String& error)
{
    auto& s = *impl;
    if (! s.usable())
        return s.refuseAfterFailure (error);
    if (! juce::isPositiveAndBelow (track, (int) s.tracks.size()) || frames < 0 || startFrame < 0)
    {
        jassertfalse;
        error = VideoTakeTexts::noSuchAudioTrack;
        return false;
    }

    auto& t = *s.tracks[(size_t) track];

    // Samples are placed by their movie time: a gap becomes silence, an overlap is dropped.
    const auto gap = juce::jmin (startFrame - t.nextInputFrame, kMaxSilenceGapFrames);
    if (gap > 0 && ! s.pushAudio (t, nullptr, (int) gap))
        return s.fail (error, AVERROR (EIO));
    const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, t.nextInputFrame - startFrame);
    if (frames > skip && ! s.pushAudio (t, interleavedStereo + 2 * skip, frames - skip))
        return s.fail (error, AVERROR (EIO));
    return true;
}

juce::int64 FfmpegMovieWriter::bytesWritten() const
{
    return impl->bytes.load (std::memory_order_relaxed);
}

bool FfmpegMovieWriter::finish (juce::String& error)
{
    auto& s = *impl;
    if (s.format == nullptr || s.finished)
        return s.refuseAfterFailure (error);
    s.finished = true;
    s.stopVideoEncoder();
    s.convertedFrom = {};

    bool whole = ! s.failed.load();
    int code = 0;
    if (whole)
    {
        for (auto& t : s.tracks)
            if (! s.encodeAudioFrames (*t, true) || (code = s.encode (t->codec.p, t->stream, nullptr, t->packet.p)) < 0)
                whole = false;
        if (whole && (code = s.encode (s.video.p, s.videoStream, nullptr, s.videoPacket.p)) < 0)
            whole = false;
        {
            const std::lock_guard<std::mutex> guard (s.muxing);
            if (whole && (code = ff().av_write_trailer (s.format)) < 0)
                whole = false;
            if (whole)
            {
                ff().avio_flush (s.io);
                if ((code = s.io->error) < 0)
                    whole = false;
            }
            if (whole && (::fsync (s.fd) != 0 || ::close (std::exchange (s.fd, -1)) != 0))
            {
                s.lastErrno = errno;
                whole = false;
            }
        }
        if (! whole)
            s.fail (error, code != 0 ? code : AVERROR (EIO));
    }
    else if (! s.dataLost.load())
    {
        // Stopped short with every packet written: the index of what is there makes it playable.
        // The encoders' last frames are left out; they may not fit.
        const std::lock_guard<std::mutex> guard (s.muxing);
        const bool playable = ff().av_write_trailer (s.format) >= 0 && (ff().avio_flush (s.io), s.io->error >= 0) && ::fsync (s.fd) == 0;
        if (! playable)
            s.dataLost = true;
        TonariumLog::write ("Video: " + s.settings.file.getFullPathName() + (playable ? " was closed playable after its take stopped short." : " could not be closed playable."));
    }

    s.release();
    if (! whole)
        return s.refuseAfterFailure (error);
    return true;
}
