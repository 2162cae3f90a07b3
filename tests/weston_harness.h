#pragma once
// A Wayland compositor for the tests that show pixvu, or a terminal, there.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "frontend_harness.h"

namespace frontend_test {

using namespace std::chrono_literals;

// A Wayland compositor of the test's own: Weston, nested in an X server
// (its X11 backend, one output of 1280 x 1000 in the server's top left
// corner) or headless (no output a person sees, and no seat). Its socket
// and runtime folder are the test's; it goes with the test.
class Weston {
public:
    explicit Weston(const std::optional<std::string>& x11Display) : runtime_(freshDirectory("weston")) {
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            int log = ::open((runtime_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            if (x11Display) {
                ::setenv("DISPLAY", x11Display->c_str(), 1);
                ::execlp("weston", "weston", "--no-config", "--backend=x11-backend.so", "--socket=pixvu-test",
                         "--width=1280", "--height=1000", static_cast<char*>(nullptr));
            } else {
                ::unsetenv("DISPLAY");
                ::execlp("weston", "weston", "--no-config", "--backend=headless-backend.so", "--socket=pixvu-test",
                         static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ready_ = eventually([&] { return fs::exists(runtime_ / "pixvu-test"); }, 10s);
        if (ready_ && x11Display) std::this_thread::sleep_for(500ms);  // its desktop's panel and background
    }
    ~Weston() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(runtime_);
    }
    bool ready() const { return ready_; }
    std::string log() const { return output("cat " + shellQuoted((runtime_ / "log").string())); }

    // A pixvu's environment on it, and on the X server `x11Display` as well when given.
    std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& x11Display) const {
        return {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", "pixvu-test"}, {"DISPLAY", x11Display}};
    }

    // `environment` (a pixvu's) on it too. In a sanitizer build, without the
    // leak check: Mesa's EGL and SDL's Wayland driver leave allocations at
    // the exit, some in libraries already unloaded, which no suppression can
    // name; pixvu's own are checked on X.
    using Environment = std::map<std::string, std::optional<std::string>>;
    Environment with(Environment environment) const {
        environment["XDG_RUNTIME_DIR"] = runtime_.string();
        environment["WAYLAND_DISPLAY"] = "pixvu-test";
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        return environment;
    }

private:
    fs::path runtime_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace frontend_test
