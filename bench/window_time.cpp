// The time from a program's start until its window of a given name is mapped:
//
//   halvex-bench-window NAME TIMEOUT_MS PROGRAM [ARGS...]
//
// Watches the X display of $DISPLAY for windows being mapped, then starts PROGRAM (its
// environment and current folder are this one's) and prints the milliseconds from the
// start until a top-level window whose _NET_WM_NAME or WM_NAME is NAME is mapped. The
// program is then ended (SIGTERM, SIGKILL after a second). Exit status 0 with the time
// printed, 1 when the window did not appear in time or the program ended first, 2 on a
// usage error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string Property(Display* display, Window window, Atom name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

bool Named(Display* display, Window window, const std::string& name, Atom netWmName) {
    return Property(display, window, netWmName) == name || Property(display, window, XA_WM_NAME) == name;
}

// Ends the program: a polite request first, then for certain.
void Stop(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: halvex-bench-window NAME TIMEOUT_MS PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    const auto timeout = std::chrono::milliseconds(std::atol(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("halvex-bench-window: no X display\n", stderr);
        return 1;
    }
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    int status = 1;
    const int fd = ConnectionNumber(display);
    while (status != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + timeout - Clock::now());
        if (left.count() <= 0) break;
        if (XPending(display) == 0) {
            pollfd ready{fd, POLLIN, 0};
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fputs("halvex-bench-window: the program ended before its window appeared\n", stderr);
                XCloseDisplay(display);
                return 1;
            }
            poll(&ready, 1, static_cast<int>(left.count() < 50 ? left.count() : 50));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && Named(display, event.xmap.window, name, netWmName)) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%.1f\n", ms);
            status = 0;
        }
    }
    if (status != 0) std::fprintf(stderr, "halvex-bench-window: no window \"%s\" in time\n", name.c_str());
    Stop(child);
    XCloseDisplay(display);
    return status;
}
