#pragma once
// A frame as terminal output through libchafa.
#include <memory>
#include <string>

#include "host/frontends/terminal/chafa_library.h"
#include "host/frontends/terminal/terminal_modes.h"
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

    // The size in cells the frame takes to fit `columns` x `rows` cells.
    void fit(const Frame& frame, const TerminalSize& size, int columns, int rows, int& width, int& height) const;

    // The same pixels at the same size come out as the same text: the
    // alternate screen and the screen left behind usually show one frame,
    // and libchafa's work is the run's dearest part.
    const std::string& paint(const Frame& frame, const TerminalSize& size, int width, int height);

private:
    struct Painted {
        Frame frame;  // its pixels and text only
        int width = 0, height = 0, cellWidth = 0, cellHeight = 0;
        std::string art;
    };

    std::string chafaPaint(const Frame& frame, const TerminalSize& size, int width, int height) const;
    void drawText(ChafaCanvas* canvas, const Frame& frame, int width, int height) const;

    const Chafa& chafa_;
    const Glib& glib_;
    TerminalMode mode_;
    ChafaTermInfo* info_;
    ChafaSymbolMap* symbols_;
    std::unique_ptr<Painted> painted_;
};

}  // namespace host
