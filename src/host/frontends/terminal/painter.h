#pragma once
// A frame as terminal output through libchafa.
#include <memory>
#include <string>

#include "host/frontends/terminal/chafa_library.h"
#include "host/frontends/terminal/placement.h"
#include "host/screen/compositor.h"

namespace host {

class Painter {
public:
    // Takes `info` over.
    Painter(const ChafaLibraries& libraries, TerminalMode mode, ChafaTermInfo* info);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    TerminalMode mode() const { return mode_; }

    // The frame as terminal output, placed so (placePicture). The same
    // pixels at the same place come out as the same text: the alternate
    // screen and the screen left behind usually show one frame, and
    // libchafa's work is the run's dearest part.
    const std::string& paint(const Frame& frame, const Placement& place);

private:
    struct Painted {
        Frame frame;  // its pixels and text only
        Placement place;
        std::string art;
    };

    std::string chafaPaint(const Frame& frame, const Placement& place) const;
    void drawText(ChafaCanvas* canvas, const Frame& frame, int width, int height) const;

    const Chafa& chafa_;
    const Glib& glib_;
    TerminalMode mode_;
    ChafaTermInfo* info_;
    ChafaSymbolMap* symbols_;
    std::unique_ptr<Painted> painted_;
    mutable Frame padded_;  // a sixel picture's source, its storage kept
};

}  // namespace host
