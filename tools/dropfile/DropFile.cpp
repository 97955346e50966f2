// drop-file: drags files onto an X11 window and drops them, as a file manager would, so that the
// application's drop handling can be driven under a virtual display with no window manager.
//
//   drop-file [--hold-ms N] [--leave] [--window ID] X Y FILE...
//
// X and Y are root-window coordinates. The target is the window given, else the window under the
// point that announces drag-and-drop support, as the pointer would find it. The tool enters the
// target, hovers about the point for N ms (so that a picture of the hover can be taken), then
// drops, hands over the files as a URI list and waits for the target to finish (or, with --leave,
// leaves again without dropping). It prints what happened and exits non-zero when the target
// refuses or is silent; DROP_FILE_VERBOSE=1 also prints each answer and data request.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr long kOurVersion = 5;

struct Atoms
{
    explicit Atoms (Display* d)
        : aware (XInternAtom (d, "XdndAware", False))
        , enter (XInternAtom (d, "XdndEnter", False))
        , position (XInternAtom (d, "XdndPosition", False))
        , status (XInternAtom (d, "XdndStatus", False))
        , leave (XInternAtom (d, "XdndLeave", False))
        , drop (XInternAtom (d, "XdndDrop", False))
        , finished (XInternAtom (d, "XdndFinished", False))
        , selection (XInternAtom (d, "XdndSelection", False))
        , actionCopy (XInternAtom (d, "XdndActionCopy", False))
        , uriList (XInternAtom (d, "text/uri-list", False))
        , targets (XInternAtom (d, "TARGETS", False))
        , timestampProbe (XInternAtom (d, "DROP_FILE_TIME", False))
    {
    }

    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList, targets, timestampProbe;
};

using Clock = std::chrono::steady_clock;

/** The drag-and-drop protocol version a window announces, or nothing when it announces none. */
std::optional<long> awareVersion (Display* d, const Atoms& atoms, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> version;
    if (XGetWindowProperty (d, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && type == XA_ATOM && format == 32 && count == 1)
        version = reinterpret_cast<long*> (data)[0];
    if (data != nullptr)
        XFree (data);
    return version;
}

/** The window under the root point that is drag-and-drop aware: the server names the child of
    each window that holds the point (windows that let the pointer through, by an empty input
    shape, hold none), from the root down to the first aware one. */
Window findTarget (Display* d, const Atoms& atoms, int rootX, int rootY)
{
    const Window root = DefaultRootWindow (d);
    Window current = root;
    for (int depth = 0; depth < 16; ++depth)
    {
        int x = 0, y = 0;
        Window child = None;
        if (XTranslateCoordinates (d, root, current, rootX, rootY, &x, &y, &child) == 0 || child == None)
            return None;
        if (awareVersion (d, atoms, child))
            return child;
        current = child;
    }
    return None;
}

std::string percentEncoded (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr ("/-._~", c) != nullptr)
            out += (char) c;
        else
            out += { '%', hex[c >> 4], hex[c & 15] };
    }
    return out;
}

/** The file list as text/uri-list: one absolute file URI per line, each line ended by CR LF. */
std::string uriList (const std::vector<std::string>& files)
{
    std::string text;
    for (const auto& f : files)
    {
        std::string absolute = f;
        if (absolute.empty() || absolute[0] != '/')
        {
            char* resolved = realpath (f.c_str(), nullptr);
            if (resolved != nullptr)
            {
                absolute = resolved;
                std::free (resolved);
            }
        }
        text += "file://" + percentEncoded (absolute) + "\r\n";
    }
    return text;
}

class Dragger
{
public:
    Dragger (Display* d, Window target, long version, std::string uris)
        : display (d)
        , atoms (d)
        , target (target)
        , version (version)
        , uris (std::move (uris))
    {
        source = XCreateSimpleWindow (d, DefaultRootWindow (d), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput (d, source, PropertyChangeMask);
        time = serverTime();
        XSetSelectionOwner (d, atoms.selection, source, time);
    }

    ~Dragger() { XDestroyWindow (display, source); }

    void send (Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) source;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent (display, target, False, NoEventMask, &e);
        XFlush (display);
    }

    void enter() { send (atoms.enter, version << 24, (long) atoms.uriList, None, None); }
    void moveTo (int x, int y) { send (atoms.position, 0, ((long) x << 16) | (y & 0xFFFF), (long) time, (long) atoms.actionCopy); }
    void leave() { send (atoms.leave, 0, 0, 0, 0); }
    void drop() { send (atoms.drop, 0, (long) time, 0, 0); }

    /** Serves selection requests until a message of the given type comes from the target or the
        time runs out; returns that message's second data word. */
    std::optional<long> awaitMessage (Atom type, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        while (Clock::now() < end)
        {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
                if (e.type == SelectionRequest)
                    answer (e.xselectionrequest);
                else if (e.type == ClientMessage && e.xclient.message_type == type && (Window) e.xclient.data.l[0] == target)
                    return e.xclient.data.l[1];
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return std::nullopt;
    }

    /** Hovers about the point for a while as a hand would, one pixel to and fro, each move
        after the answer to the one before, serving selection requests meanwhile. */
    void hover (int x, int y, int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        for (int i = 0; Clock::now() < end; ++i)
        {
            moveTo (x - (i & 1), y);
            awaitMessage (atoms.status, 500);
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
        moveTo (x, y);
        awaitMessage (atoms.status, 500);
    }

private:
    /** A server timestamp: the time of a property change on our own window. */
    Time serverTime()
    {
        XChangeProperty (display, source, atoms.timestampProbe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent e;
        XWindowEvent (display, source, PropertyChangeMask, &e);
        return e.xproperty.time;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        if (std::getenv ("DROP_FILE_VERBOSE") != nullptr)
        {
            char* t = XGetAtomName (display, request.target);
            char* p = request.property != None ? XGetAtomName (display, request.property) : nullptr;
            std::fprintf (stderr, "drop-file: request for %s into %s on 0x%lx\n", t, p != nullptr ? p : "(none)", request.requestor);
            XFree (t);
            if (p != nullptr)
                XFree (p);
        }
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // Old clients name no property: the target atom stands in for it.
        const Atom property = request.property != None ? request.property : request.target;
        reply.xselection.property = None;

        if (request.selection == atoms.selection && request.target == atoms.uriList)
        {
            XChangeProperty (display, request.requestor, property, atoms.uriList, 8, PropModeReplace, reinterpret_cast<const unsigned char*> (uris.data()), (int) uris.size());
            reply.xselection.property = property;
            ++requestsAnswered;
        }
        else if (request.selection == atoms.selection && request.target == atoms.targets)
        {
            const Atom offered[] = { atoms.targets, atoms.uriList };
            XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (offered), 2);
            reply.xselection.property = property;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    Display* display;
    Atoms atoms;
    Window target;

public:
    const long version;
    int requestsAnswered = 0;

private:
    std::string uris;
    Window source = None;
    Time time = CurrentTime;
};

int usage()
{
    std::fprintf (stderr, "usage: drop-file [--hold-ms N] [--leave] [--window ID] X Y FILE...\n");
    return 2;
}

/** A whole decimal or 0x-prefixed number, or nothing. */
std::optional<long> number (const char* text)
{
    char* end = nullptr;
    const long value = std::strtol (text, &end, 0);
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}
} // namespace

int main (int argc, char** argv)
{
    int holdMs = 0;
    bool leaveInstead = false;
    Window given = None;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--leave")
        {
            leaveInstead = true;
        }
        else if ((arg == "--hold-ms" || arg == "--window") && i + 1 < argc)
        {
            const auto value = number (argv[++i]);
            if (! value || *value < 0)
                return usage();
            if (arg == "--hold-ms")
                holdMs = (int) *value;
            else
                given = (Window) *value;
        }
        else
        {
            rest.push_back (argv[i]);
        }
    }

    if (rest.size() < 3)
        return usage();
    const auto x = number (rest[0]), y = number (rest[1]);
    if (! x || ! y)
        return usage();
    const std::vector<std::string> files (rest.begin() + 2, rest.end());

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "drop-file: cannot open the display\n");
        return 1;
    }

    const Atoms atoms (display);
    const Window target = given != None ? given : findTarget (display, atoms, (int) *x, (int) *y);
    const auto theirs = target != None ? awareVersion (display, atoms, target) : std::nullopt;
    if (! theirs || *theirs < 3)
    {
        std::fprintf (stderr, "drop-file: no drag-and-drop aware window at %ld,%ld\n", *x, *y);
        XCloseDisplay (display);
        return 1;
    }

    int result = 1;
    {
        Dragger drag (display, target, std::min (*theirs, kOurVersion), uriList (files));
        drag.enter();
        // A hand moves: the target may only learn what is dragged after the first move (it asks
        // for the data then), so its verdict is taken from the answer to a second, nearby one.
        std::optional<long> status;
        for (const int step : { 1, 0 })
        {
            drag.moveTo ((int) *x - step, (int) *y);
            status = drag.awaitMessage (atoms.status, 5000);
            if (std::getenv ("DROP_FILE_VERBOSE") != nullptr && status)
                std::fprintf (stderr, "drop-file: status %ld\n", *status);
            if (! status)
                break;
        }
        if (! status)
        {
            std::fprintf (stderr, "drop-file: the target did not answer the move\n");
            drag.leave();
        }
        else if ((*status & 1) == 0)
        {
            std::printf ("drop-file: the target refuses the drag\n");
            drag.leave();
        }
        else
        {
            std::printf ("drop-file: the target accepts the drag\n");
            std::fflush (stdout);
            drag.hover ((int) *x, (int) *y, holdMs);
            if (leaveInstead)
            {
                drag.leave();
                std::printf ("drop-file: left without dropping\n");
                result = 0;
            }
            else
            {
                drag.drop();
                // Before version 5 the finish carries no verdict: finishing is taking.
                const auto finished = drag.awaitMessage (atoms.finished, 5000);
                const bool taken = finished && (drag.version < 5 || (*finished & 1) != 0);
                if (! finished)
                    std::fprintf (stderr, "drop-file: the target did not finish the drop\n");
                else
                    std::printf ("drop-file: dropped %zu file(s); the target %s them (%d request(s) answered)\n", files.size(), taken ? "took" : "did not take", drag.requestsAnswered);
                result = taken ? 0 : 1;
            }
        }
    }
    XCloseDisplay (display);
    return result;
}
