/*
 * Finds video capture nodes, opens one through libv4l2 and turns its frames into pictures on a
 * thread of its own. A start lists the nodes, lets chooseNode try them with open, and launches the
 * frame thread once one streams; that thread takes each filled buffer from the driver, has it read
 * and published, and queues it again. The descriptor, the mappings and the agreed format carry no
 * lock, so they may change only while no frame thread runs. That is why stop joins the thread
 * before it releases anything.
 */
#include "platform/V4l2CameraCapture.h"

#include "base/TonariumLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr int kWantedWidth = 1280, kWantedHeight = 720;
// Only a request: the driver may grant another number, and open maps as many as it was granted.
constexpr unsigned kBufferCount = 4;
constexpr int kPollMs = 100; // how long the frame thread may take to see a stop request

juce::String systemError (int error) { return juce::String (std::strerror (error)); }

// Repeats a call that a signal interrupted, so callers see -1 only for other failures, with errno
// still telling which.
int retrying (int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = v4l2_ioctl (fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

bool offersSize (int fd, juce::uint32 format, int w, int h)
{
    v4l2_frmsizeenum size {};
    size.pixel_format = format;
    for (size.index = 0; retrying (fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
    {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE && (int) size.discrete.width == w && (int) size.discrete.height == h)
            return true;
        // A stepwise or continuous camera describes its sizes in one ranged entry, so the first
        // answer settles it: 160 to 1920 by 120 to 1080 takes in 1280 × 720.
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
            return (int) size.stepwise.min_width <= w && w <= (int) size.stepwise.max_width
                   && (int) size.stepwise.min_height <= h && h <= (int) size.stepwise.max_height;
    }
    return false;
}

// start maps whatever is not Motion-JPEG to YUYV, so a format added here needs a case there too.
bool readable (juce::uint32 format) { return format == V4L2_PIX_FMT_YUYV || format == V4L2_PIX_FMT_MJPEG; }
} // namespace

std::vector<V4l2CameraCapture::Node> V4l2CameraCapture::listNodes (const juce::File& folder)
{
    std::vector<std::pair<int, juce::File>> numbered;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "video*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto suffix = entry.getFile().getFileName().fromFirstOccurrenceOf ("video", false, false);
        // Fewer than six digits keep the number well within an int; "video" alone or "video0a" is
        // passed over.
        if (suffix.isNotEmpty() && suffix.containsOnly ("0123456789") && suffix.length() < 6)
            numbered.emplace_back (suffix.getIntValue(), entry.getFile());
    }
    // Sorted by number, since by name video10 would come before video2.
    std::sort (numbered.begin(), numbered.end(), [] (const auto& a, const auto& b)
               { return a.first < b.first; });

    std::vector<Node> nodes;
    for (const auto& [number, file] : numbered)
    {
        const auto path = file.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            nodes.push_back ({ path, {}, systemError (errno) });
            continue;
        }

        v4l2_capability caps {};
        // One device can have several nodes: capabilities covers the whole device, device_caps
        // just this node, so the latter counts where the driver fills it in.
        const bool isCamera = ::ioctl (fd, VIDIOC_QUERYCAP, &caps) == 0
                              && ((caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities) & V4L2_CAP_VIDEO_CAPTURE;
        ::close (fd);
        // The card name is a fixed-size array, so its length is bounded in case no terminator is
        // found.
        if (isCamera)
            nodes.push_back ({ path, juce::String::fromUTF8 (reinterpret_cast<const char*> (caps.card), (int) strnlen (reinterpret_cast<const char*> (caps.card), sizeof (caps.card))).trim(), {} });
    }
    return nodes;
}

// Keeps the order of the nodes, so an index into this list means the same camera as in chooseNode,
// which filters in the same way.
std::vector<V4l2CameraCapture::Node> V4l2CameraCapture::usableNodes (const std::vector<Node>& nodes)
{
    std::vector<Node> usable;
    for (const auto& node : nodes)
        if (node.openError.isEmpty())
            usable.push_back (node);
    return usable;
}

int V4l2CameraCapture::chooseNode (const std::vector<Node>& nodes, int deviceIndex, const std::function<juce::String (const Node&)>& open, juce::String& problem)
{
    problem = {};
    std::vector<int> usable;
    for (int i = 0; i < (int) nodes.size(); ++i)
        if (nodes[(size_t) i].openError.isEmpty())
            usable.push_back (i);

    // With video0 unreadable and video1 and video2 usable, index 1 gives position 2 in nodes. A
    // camera chosen this way that fails is reported, not replaced by another.
    if (deviceIndex >= 0 && deviceIndex < (int) usable.size())
    {
        const int chosen = usable[(size_t) deviceIndex];
        problem = open (nodes[(size_t) chosen]);
        return problem.isEmpty() ? chosen : -1;
    }

    // V4L2 has no default camera of its own: the first node that opens and streams stands for it.
    for (int i = 0; i < (int) nodes.size(); ++i)
    {
        // Nodes that could not be read are tried as well: open answers with their error, which can
        // then be the first problem told.
        const auto why = open (nodes[(size_t) i]);
        if (why.isEmpty())
        {
            problem = {};
            return i;
        }
        if (problem.isEmpty())
            problem = why;
    }
    return -1;
}

V4l2CameraCapture::V4l2CameraCapture (juce::File deviceFolder)
    : folder (std::move (deviceFolder))
{
}

V4l2CameraCapture::~V4l2CameraCapture()
{
    // A std::thread destroyed while still joinable ends the process, so the thread is joined here
    // first.
    stop();
}

namespace
{
/** The failure the log last told, across captures: a camera that stays missing is told once, until
    a camera starts or the failure changes. */
std::mutex lastToldLock;
juce::String lastTold;

void tellOnce (const juce::String& message)
{
    {
        // The lock covers just the comparison and the change; the log is written after it is let
        // go.
        const std::scoped_lock lock (lastToldLock);
        if (lastTold == message)
            return;
        lastTold = message;
    }
    TonariumLog::write ("Camera: " + message);
}

} // namespace

void V4l2CameraCapture::forgetToldFailure()
{
    const std::scoped_lock lock (lastToldLock);
    lastTold = {};
}

// Releases the device before the callback runs, and returns false so that start can hand the
// result straight on.
bool V4l2CameraCapture::fail (const juce::String& message)
{
    tellOnce (message);
    release();
    if (onError)
        onError (message);
    return false;
}

bool V4l2CameraCapture::start (int deviceIndex, ErrorCallback newOnError)
{
    // The previous frame thread must be gone before the members it reads are written again.
    stop();
    onError = std::move (newOnError);

    const auto nodes = listNodes (folder);
    if (nodes.empty())
        return fail ("No camera was found.");

    juce::String problem;
    const int chosen = chooseNode (
        nodes, deviceIndex, [this] (const Node& candidate)
        {
                                       // open leaves its descriptor and mappings behind when it
                                       // fails; without the release the next candidate would
                                       // overwrite fd and leak them.
                                       auto why = open (candidate);
                                       if (why.isNotEmpty())
                                           release();
                                       return why; },
        problem);
    if (chosen < 0)
        return fail (problem);
    const auto& node = nodes[(size_t) chosen];
    forgetToldFailure();

    const auto cameraName = node.name.isNotEmpty() ? node.name : node.path;
    frameReader.emplace (cameraName, pixelFormat == V4L2_PIX_FMT_MJPEG ? CameraFrameReader::Format::mjpeg : CameraFrameReader::Format::yuyv, width, height, bytesPerLine);
    // stop left this true, so it is cleared before the launch, or the new thread would end at
    // once. The frame reader must exist by then too.
    stopRequested = false;
    reader = std::thread ([this]
                          { readFrames(); });
    // Stays true until stop, even if the frame thread has ended by itself; a frame count that no
    // longer grows shows that.
    running = true;
    TonariumLog::write ("Camera: started " + cameraName + " at " + juce::String (width) + "x" + juce::String (height));
    return true;
}

// Returns an empty string once the camera streams, else the reason. Whatever it acquired before a
// failure stays in the members for release.
juce::String V4l2CameraCapture::open (const Node& node)
{
    const auto cannotOpen = [&node] (const juce::String& why)
    { return "Could not open the camera: " + node.path + " may not be opened (" + why + ")."; };
    if (node.openError.isNotEmpty())
        return cannotOpen (node.openError);

    // Non-blocking, so that taking a frame when none is ready returns EAGAIN instead of holding
    // the frame thread past a stop request.
    fd = v4l2_open (node.path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return cannotOpen (systemError (errno));

    bool yuyv = false, mjpeg = false;
    v4l2_fmtdesc description {};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (description.index = 0; retrying (fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
    {
        yuyv = yuyv || description.pixelformat == V4L2_PIX_FMT_YUYV;
        mjpeg = mjpeg || description.pixelformat == V4L2_PIX_FMT_MJPEG;
    }

    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (retrying (fd, VIDIOC_G_FMT, &format) != 0)
        return "Could not read the picture format of " + node.path + " (" + systemError (errno) + ").";

    // 1280 × 720 where offered, Motion-JPEG first (more frames a second over USB); else the
    // camera's own size, in a format read here.
    if (mjpeg && offersSize (fd, V4L2_PIX_FMT_MJPEG, kWantedWidth, kWantedHeight))
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    else if (yuyv && offersSize (fd, V4L2_PIX_FMT_YUYV, kWantedWidth, kWantedHeight))
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    if (offersSize (fd, format.fmt.pix.pixelformat, kWantedWidth, kWantedHeight))
    {
        format.fmt.pix.width = kWantedWidth;
        format.fmt.pix.height = kWantedHeight;
    }
    // Where neither format was listed, YUYV is asked for and the driver's answer decides.
    if (! readable (format.fmt.pix.pixelformat))
        format.fmt.pix.pixelformat = mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_ANY;

    // The driver may succeed and still change the format or size, so the answer is checked again
    // and the agreed values are taken from it.
    if (retrying (fd, VIDIOC_S_FMT, &format) != 0 || ! readable (format.fmt.pix.pixelformat))
        return "The camera " + node.path + " offers no picture in YUYV or Motion-JPEG.";
    pixelFormat = format.fmt.pix.pixelformat;
    width = (int) format.fmt.pix.width;
    height = (int) format.fmt.pix.height;
    // A driver that gives 0 for a width of 1280 gets 2560, two bytes a pixel as in YUYV; a longer,
    // padded line is kept.
    bytesPerLine = juce::jmax ((int) format.fmt.pix.bytesperline, width * 2);

    v4l2_requestbuffers request {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (retrying (fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return "The camera " + node.path + " gave no frame buffers (" + systemError (errno) + ").";

    for (unsigned i = 0; i < request.count; ++i)
    {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (retrying (fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return "The camera " + node.path + " gave no frame buffers (" + systemError (errno) + ").";
        auto* mapped = v4l2_mmap (nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (mapped == MAP_FAILED)
            return "The camera " + node.path + " gave no frame buffers (" + systemError (errno) + ").";
        // Recorded before queueing, so a failure there still gets it unmapped. Its position equals
        // the driver's buffer index, which readFrames relies on.
        buffers.push_back ({ mapped, buffer.length });
        if (retrying (fd, VIDIOC_QBUF, &buffer) != 0)
            return "The camera " + node.path + " gave no frame buffers (" + systemError (errno) + ").";
    }

    auto type = (int) V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (retrying (fd, VIDIOC_STREAMON, &type) != 0)
        return "The camera " + node.path + " could not start streaming (" + systemError (errno) + ").";
    return {};
}

void V4l2CameraCapture::readFrames()
{
    while (! stopRequested.load())
    {
        pollfd ready { fd, POLLIN, 0 };
        const int polled = ::poll (&ready, 1, kPollMs);
        if (polled < 0 && errno != EINTR)
            return;
        // A timeout or a signal leads back to the stop check.
        if (polled <= 0)
            continue;

        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (retrying (fd, VIDIOC_DQBUF, &buffer) != 0)
        {
            if (errno == EAGAIN)
                continue;
            return; // unplugged or failed: the widget sees the stall and opens it again
        }

        // A frame whose size the driver gives beyond its buffer is dropped, never read past.
        if (buffer.index < buffers.size() && buffer.bytesused <= buffers[buffer.index].length && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0)
        {
            // Read while the buffer is out of the driver's queue, as the driver may refill it once
            // it is queued again.
            auto picture = frameReader->read (static_cast<const juce::uint8*> (buffers[buffer.index].start), buffer.bytesused);
            if (picture.isValid())
                frames.publish (std::move (picture));
        }
        // Dropped frames are queued again too, or each would leave the driver one buffer fewer
        // until none was left.
        if (retrying (fd, VIDIOC_QBUF, &buffer) != 0)
            return;
    }
}

// Only raises the flag and does not wait; stop does the joining.
void V4l2CameraCapture::requestStop()
{
    stopRequested = true;
}

void V4l2CameraCapture::stop()
{
    // Harmless when nothing was started or when called twice. The join comes first because the
    // thread uses the frame reader and the mappings, and could still publish a picture after the
    // slot was cleared.
    stopRequested = true;
    if (reader.joinable())
        reader.join();
    frameReader.reset(); // tells the frames it refused
    release();
    running = false;
    frames.clear();
}

void V4l2CameraCapture::release()
{
    if (fd >= 0)
    {
        auto type = (int) V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The result is ignored: this also runs after an open that never reached streaming, or on
        // a camera that has gone.
        retrying (fd, VIDIOC_STREAMOFF, &type);
    }
    for (const auto& mapped : buffers)
        v4l2_munmap (mapped.start, mapped.length);
    buffers.clear();
    if (fd >= 0)
        v4l2_close (fd);
    // Makes a second release do nothing, rather than close a number the system may have given to
    // another file.
    fd = -1;
}
