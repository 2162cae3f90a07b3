#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontends/frontend.h"
#include "host/screen/png_encoder.h"
#include "machine/machine.h"

namespace host {

// The browser's deflate (CompressionStream, zlib format), awaited by the
// program while the page goes on, and a plain CRC-32 beside it.
class PageDeflater final : public Deflater {
public:
    std::size_t zlibBound(std::size_t bytes) override;
    std::size_t zlib(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out, std::size_t room) override;
    std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) override;
};

// The page as the session's frontend (its script, web/page.js, is
// Module.pixvuPage). The guest runs on the page's own thread, its key waits
// awaited (Asyncify), so the page paints only when the program gives it a
// turn: at a key wait, between files and at the end. A display change's
// screen would be replaced before anybody saw it, and is not composed. The
// screen of each key wait and of the end is also made into the PNG that
// --snapshot writes, ready before the wait, for the page's Save.
class PageFrontend final : public Frontend {
public:
    explicit PageFrontend(pc98::Machine& machine) : machine_(machine) {}

    int run(const std::function<int()>& guest) override { return guest(); }
    bool wantsFrames() const override { return true; }
    bool wantsDisplayChanges() const override { return false; }
    void present(const Frame& frame, FrameMoment moment) override;
    int readKey() override;
    int keyAhead() override;
    void transcript(std::string_view text) override { pending_ += text; }
    void flushTranscript() override;
    // Also the page's turn between pictures, so that a run without key
    // waits (/K) still hears STOP and never holds the page for long.
    void fileOpened(std::string_view name) override;

    // A line of the host's own, for the transcript.
    void note(std::string_view text);

private:
    // STOP presses, raised on the program's thread (the page's).
    void raiseStops(int count);

    pc98::Machine& machine_;
    std::string pending_;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::uint8_t> png_;
    PageDeflater deflater_;
};

}  // namespace host
