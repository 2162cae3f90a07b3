#include "host/frontend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/frontend_module.h"
#include "host/terminal_frontend.h"
#include "host/window_frontend.h"

// A program that links a frontend in (the tests do) calls it directly; the
// executable has neither and loads the module.
#pragma weak pixvu_open_window_frontend
#pragma weak pixvu_open_terminal_frontend

namespace host {

namespace {

// A module's exported function: from next to the executable (a build tree),
// else from where `cmake --install` puts modules; nullptr and why when
// neither loads. A loaded module stays for the process.
void* moduleFunction(const char* file, const char* function, std::string& whyNot) {
    std::vector<std::filesystem::path> places;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) places.push_back(self.parent_path() / file);
    places.push_back(std::filesystem::path(PIXVU_MODULE_DIR) / file);
    std::string failed;  // why the first module that is there did not do
    for (const std::filesystem::path& place : places) {
        if (!std::filesystem::exists(place, error)) continue;
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (failed.empty()) failed = ::dlerror();
            continue;
        }
        if (void* found = ::dlsym(module, function)) return found;
        if (failed.empty()) failed = place.string() + " has no " + function;
        ::dlclose(module);
    }
    if (failed.empty()) {
        failed = "not found in";
        for (const std::filesystem::path& place : places) failed += " " + place.parent_path().string();
    }
    whyNot = "cannot load " + std::string(file) + ": " + failed;
    return nullptr;
}

}  // namespace

#ifdef PIXVU_HAVE_SDL2
std::unique_ptr<Frontend> openWindowFrontend(std::optional<int> scale, const DisplayEnvironment& environment,
                                             std::string& whyNot) {
    // Checked here, before SDL2 is loaded for nothing.
    if (!environment.displayServer()) {
        whyNot = "cannot open a window: no display server (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    auto open = &pixvu_open_window_frontend;
    if (!open) open = reinterpret_cast<decltype(open)>(moduleFunction("pixvu-window.so", "pixvu_open_window_frontend", whyNot));
    if (!open) {
        whyNot = "cannot open a window: " + whyNot;
        return nullptr;
    }
    return std::unique_ptr<Frontend>(open(scale, environment, whyNot));
}
#else
std::unique_ptr<Frontend> openWindowFrontend(std::optional<int>, const DisplayEnvironment&, std::string& whyNot) {
    whyNot = "--display=window is not available in this build (built without SDL2)";
    return nullptr;
}
#endif

#ifdef PIXVU_HAVE_CHAFA
std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode> mode, const DisplayEnvironment& environment,
                                               std::string& whyNot) {
    // Checked here, before libchafa is loaded for nothing.
    if (!environment.inputTerminal || !environment.outputTerminal) {
        whyNot = std::string("--display=terminal needs a terminal on standard ") +
                 (environment.inputTerminal ? "output" : "input");
        return nullptr;
    }
    auto open = &pixvu_open_terminal_frontend;
    if (!open)
        open = reinterpret_cast<decltype(open)>(
            moduleFunction("pixvu-terminal.so", "pixvu_open_terminal_frontend", whyNot));
    if (!open) {
        whyNot = "cannot draw on the terminal: " + whyNot;
        return nullptr;
    }
    return std::unique_ptr<Frontend>(open(mode, environment, whyNot));
}
#else
std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode>, const DisplayEnvironment&,
                                               std::string& whyNot) {
    whyNot = "--display=terminal is not available in this build (built without libchafa)";
    return nullptr;
}
#endif

void Frontend::transcript(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Frontend::flushTranscript() { std::fflush(stdout); }

int NoneFrontend::readKey() {
    if (ended_) return -1;
    unsigned char byte = 0;
    for (;;) {
        ssize_t got = ::read(input_, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;  // SIGINT (STOP) does not end a key wait
        ended_ = true;  // end of input, or input that cannot be read
        return -1;
    }
}

std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                       std::string& whyNot) {
    switch (options.display) {
    case DisplayChoice::Auto: {
        // Down the list to the first that starts; none always does.
        std::string ignored;
        if (auto window = openWindowFrontend(options.scale, environment, ignored)) return window;
        if (environment.inputTerminal && environment.outputTerminal) {
            if (auto terminal = openTerminalFrontend(options.terminalMode, environment, ignored)) return terminal;
        }
        return std::make_unique<NoneFrontend>();
    }
    case DisplayChoice::Window:
        return openWindowFrontend(options.scale, environment, whyNot);
    case DisplayChoice::Terminal:
        return openTerminalFrontend(options.terminalMode, environment, whyNot);
    case DisplayChoice::None:
        return std::make_unique<NoneFrontend>();
    }
    whyNot = "unknown display";
    return nullptr;
}

std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, std::string& whyNot) {
    return makeFrontend(options, detectDisplayEnvironment(), whyNot);
}

}  // namespace host
