// drop-file: drags files onto an X11 window and drops them, as a file manager would, so that the
// application's drop handling can be driven under a virtual display with no window manager.
//
//   drop-file [--hold-ms N] [--window ID] X Y FILE...
//
// X and Y are root-window coordinates. The target is the window given, else the topmost mapped
// top-level window under the point that announces drag-and-drop support. The tool enters the
// target, moves to the point, waits for the target's answer, keeps hovering for N ms (so that a
// picture of the hover can be taken), drops, hands over the files as a URI list and waits for the
// target to finish. It prints what happened and exits non-zero when the target refuses or is
// silent.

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

/** The topmost mapped window under the root point that is drag-and-drop aware, looking into the
    children of an unaware window (a window manager's frame, where there is one). */
Window findTarget (Display* d, const Atoms& atoms, Window parent, int rootX, int rootY)
{
    Window rootReturn = None, parentReturn = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, parent, &rootReturn, &parentReturn, &children, &count) == 0)
        return None;

    Window found = None;
    for (int i = (int) count - 1; i >= 0 && found == None; --i) // topmost last in the list
    {
        XWindowAttributes a;
        if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates (d, children[i], DefaultRootWindow (d), 0, 0, &x, &y, &child);
        if (rootX < x || rootY < y || rootX >= x + a.width || rootY >= y + a.height)
            continue;
        found = awareVersion (d, atoms, children[i]) ? children[i] : findTarget (d, atoms, children[i], rootX, rootY);
    }
    if (children != nullptr)
        XFree (children);
    return found;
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
        : display (d), atoms (d), target (target), version (version), uris (std::move (uris))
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

    /** Keeps serving selection requests for a while, as a hovering drag would. */
    void serveFor (int ms) { awaitMessage (None, ms); }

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
            XChangeProperty (display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uris.data()), (int) uris.size());
            reply.xselection.property = property;
            ++requestsAnswered;
        }
        else if (request.selection == atoms.selection && request.target == atoms.targets)
        {
            const Atom offered[] = { atoms.targets, atoms.uriList };
            XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (offered), 2);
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
    std::fprintf (stderr, "usage: drop-file [--hold-ms N] [--window ID] X Y FILE...\n");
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
    Window given = None;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if ((arg == "--hold-ms" || arg == "--window") && i + 1 < argc)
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
    const Window target = given != None ? given : findTarget (display, atoms, DefaultRootWindow (display), (int) *x, (int) *y);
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
        drag.moveTo ((int) *x, (int) *y);
        const auto status = drag.awaitMessage (atoms.status, 5000);
        if (! status)
        {
            std::fprintf (stderr, "drop-file: the target did not answer the move\n");
            drag.leave();
        }
        else if ((*status & 1) == 0)
        {
            std::printf ("drop-file: the target refuses the files\n");
            drag.leave();
        }
        else
        {
            std::printf ("drop-file: the target accepts the files\n");
            std::fflush (stdout);
            drag.serveFor (holdMs);
            drag.drop();
            // Before version 5 the finish carries no verdict: finishing is taking.
            const auto finished = drag.awaitMessage (atoms.finished, 5000);
            const bool taken = finished && (drag.version < 5 || (*finished & 1) != 0);
            if (! finished)
                std::fprintf (stderr, "drop-file: the target did not finish the drop\n");
            else
                std::printf ("drop-file: dropped %zu file(s); the target %s them (%d request(s) answered)\n", files.size(),
                             taken ? "took" : "did not take", drag.requestsAnswered);
            result = taken ? 0 : 1;
        }
    }
    XCloseDisplay (display);
    return result;
}
