// first_picture: how long a command takes from exec until its picture is on
// the X screen, as a person sees it appear.
//
//   first_picture RRGGBB COUNT -- COMMAND [ARG...]
//
// It opens $DISPLAY, sets up a shared-memory image of the root window, waits
// (up to 2 s) until the colour is off the screen, reads the monotonic clock,
// forks and execs the command (standard input a pipe kept
// open, so that a program that reads it waits as if for a key; output to
// /dev/null), then grabs the root window with XShmGetImage in a tight loop
// until at least COUNT pixels are the colour RRGGBB, for up to 10 s. The
// command is then ended (SIGTERM, SIGKILL after a second) and reaped. Prints
// one line:
//   picture_s=... period_s=... grabs=... status=ok
// picture_s runs to the end of the first grab that saw the picture; the
// picture came on screen at most one period_s before it, the mean time
// between two grabs, which is the method's precision. Ends with 1 and
// status=timeout or status=exited:CODE when the picture never came.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long the picture may take before the run counts as a timeout.
constexpr int TIMEOUT_S = 10;

int usage() {
    std::fputs("usage: first_picture RRGGBB COUNT -- COMMAND [ARG...]\n", stderr);
    return 2;
}

// Where a component sits in a pixel of the image: its shift and width.
struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel channelOf(unsigned long mask) {
    Channel channel;
    if (mask == 0) return channel;
    while (!(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// The pixels of a 32-bit image that are (red, green, blue), up to `enough`.
long countColour(const XImage& image, const Channel (&channels)[3], const int (&target)[3], long enough) {
    std::uint32_t mask = 0, wanted = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t ones = (1u << channels[c].bits) - 1;
        mask |= ones << channels[c].shift;
        wanted |= (static_cast<std::uint32_t>(target[c]) >> (8 - channels[c].bits) & ones) << channels[c].shift;
    }
    long count = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(image.data + static_cast<long>(y) * image.bytes_per_line);
        for (int x = 0; x < image.width; ++x) count += (row[x] & mask) == wanted;
        if (count >= enough) return count;
    }
    return count;
}

pid_t startCommand(char** command, int& keyPipe) {
    int keys[2];
    if (pipe(keys) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(keys[0], 0);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        close(keys[0]);
        close(keys[1]);
        execvp(command[0], command);
        _exit(127);
    }
    close(keys[0]);
    keyPipe = keys[1];
    return pid;
}

// SIGTERM, then SIGKILL for a command that is still there a second later.
void endCommand(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) return usage();
    unsigned rgb = 0;
    char* end = nullptr;
    rgb = static_cast<unsigned>(std::strtoul(argv[1], &end, 16));
    if (std::strlen(argv[1]) != 6 || *end != '\0') return usage();
    const long enough = std::atol(argv[2]);
    if (enough < 1) return usage();
    char** command = argv + 4;
    const int target[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF)};

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("first_picture: cannot open the display ($DISPLAY)\n", stderr);
        return 2;
    }
    if (!XShmQueryExtension(display)) {
        std::fputs("first_picture: the X server has no MIT-SHM\n", stderr);
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(DisplayWidth(display, screen)),
                                    static_cast<unsigned>(DisplayHeight(display, screen)));
    if (!image || image->bits_per_pixel != 32) {
        std::fputs("first_picture: the root window is not a 32-bit true-colour image\n", stderr);
        return 2;
    }
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        std::perror("first_picture: shmget");
        return 2;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        std::perror("first_picture: shmat");
        return 2;
    }
    segment.readOnly = False;
    if (!XShmAttach(display, &segment)) {
        std::fputs("first_picture: XShmAttach failed\n", stderr);
        return 2;
    }
    XSync(display, False);
    const Channel channels[3] = {channelOf(image->red_mask), channelOf(image->green_mask),
                                 channelOf(image->blue_mask)};
    // The colour must be off the screen first: the window of a run just
    // ended goes when the server has seen its client leave.
    for (const auto gone = Clock::now() + std::chrono::seconds(2);;) {
        XShmGetImage(display, root, image, 0, 0, AllPlanes);
        if (countColour(*image, channels, target, enough) < enough) break;
        if (Clock::now() > gone) {
            std::fputs("first_picture: the colour is on the screen before the command starts\n", stderr);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    int keyPipe = -1;
    const auto start = Clock::now();
    const pid_t pid = startCommand(command, keyPipe);
    if (pid < 0) {
        std::perror("first_picture: fork");
        return 2;
    }
    const auto deadline = start + std::chrono::seconds(TIMEOUT_S);
    long grabs = 0;
    const char* outcome = "timeout";
    int exitCode = 0;
    auto last = start;
    for (;;) {
        XShmGetImage(display, root, image, 0, 0, AllPlanes);
        ++grabs;
        last = Clock::now();
        if (countColour(*image, channels, target, enough) >= enough) {
            outcome = "ok";
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            outcome = "exited";
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (last > deadline) break;
    }
    const double seconds = std::chrono::duration<double>(last - start).count();
    if (std::strcmp(outcome, "exited") != 0) endCommand(pid);
    close(keyPipe);
    XShmDetach(display, &segment);
    XCloseDisplay(display);
    shmdt(segment.shmaddr);

    if (std::strcmp(outcome, "ok") == 0) {
        std::printf("picture_s=%.6f period_s=%.6f grabs=%ld status=ok\n", seconds, seconds / grabs, grabs);
        return 0;
    }
    if (std::strcmp(outcome, "exited") == 0) {
        std::printf("picture_s=- period_s=%.6f grabs=%ld status=exited:%d\n", seconds / grabs, grabs, exitCode);
        std::fprintf(stderr, "first_picture: %s ended (%d) before its picture showed\n", command[0], exitCode);
    } else {
        std::printf("picture_s=- period_s=%.6f grabs=%ld status=timeout\n", seconds / grabs, grabs);
        std::fprintf(stderr, "first_picture: no picture of %06X within %d s\n", rgb, TIMEOUT_S);
    }
    return 1;
}
