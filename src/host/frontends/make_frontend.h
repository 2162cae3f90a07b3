#pragma once
// Which frontend a run gets, above the frontends it chooses between.
#include <memory>
#include <string>

#include "host/base/options.h"
#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"

namespace host {

// The frontend --display asks for (auto: a window when a display server is
// reachable and a window opens, else the terminal when the controlling
// terminal opens, else none); nullptr and the reason (one line) when an
// explicit choice cannot start.
std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                       std::string& whyNot);
// The same in this process's environment.
std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, std::string& whyNot);

}  // namespace host
