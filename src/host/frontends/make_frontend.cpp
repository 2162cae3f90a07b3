#include "host/frontends/make_frontend.h"

#include <cstdio>
#include <utility>

#include "host/frontends/terminal_frontend.h"
#include "host/frontends/window/window_frontend.h"

namespace host {

std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                       std::string& whyNot) {
    switch (options.display) {
    case DisplayChoice::Auto: {
        // Down the list to the first that starts; none always does.
        // A window that opens but is never shown hands the run over to the
        // rest of the list, which says where in the line it ends.
        WindowStandIn standIn{[options, environment]() -> WindowStandIn::Made {
            std::string ignored;
            if (!environment.controllingTerminal.empty()) {
                if (auto terminal = openTerminalFrontend(options.terminalMode, environment, ignored))
                    return {std::move(terminal), "in the terminal"};
            }
            return {std::make_unique<NoneFrontend>(), "without a display (the key waits read standard input)"};
        }};
        std::string ignored;
        if (auto window = openWindowFrontend(options, environment, ignored, standIn)) return window;
        if (!environment.controllingTerminal.empty()) {
            if (auto terminal = openTerminalFrontend(options.terminalMode, environment, ignored)) return terminal;
        }
        // Nobody sees the screens: say so where the key waits would read
        // standard input, unless the snapshots keep them.
        return std::make_unique<NoneFrontend>(0, options.snapshotDir ? nullptr : stderr);
    }
    case DisplayChoice::Window:
        return openWindowFrontend(options, environment, whyNot);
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
