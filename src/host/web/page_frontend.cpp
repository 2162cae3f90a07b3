#include "host/web/page_frontend.h"

#include <emscripten.h>

#include <array>

// The page's side, in its script (web/page.js): Module.pixvuPage. Moments
// as it numbers them: 0 a key wait, 1 the end.

// The frame as canvas pixels: RGBA, opaque.
EM_JS(void, pagePresent, (const std::uint8_t* rgba, int width, int height, int moment), {
    Module.pixvuPage.present(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, moment);
});
// The screen's PNG (none, with the reason, when it could not be made).
EM_JS(void, pageSnapshot, (const std::uint8_t* png, int length, int moment), {
    Module.pixvuPage.snapshot(HEAPU8.slice(png, png + length), moment);
});
EM_JS(void, pageTranscript, (const char* text, int length), {
    Module.pixvuPage.transcript(HEAPU8.slice(text, text + length));
});
EM_JS(void, pageFileOpened, (const char* name, int length), {
    Module.pixvuPage.fileOpened(HEAPU8.slice(name, name + length));
});
// A key byte, -1 when no key will come, or kStopKey.
EM_ASYNC_JS(int, pageNextKey, (), { return await Module.pixvuPage.nextKey(); });
// The key typed ahead of a read, left where it is; -1 when none.
EM_JS(int, pageKeyAhead, (), { return Module.pixvuPage.keyAhead(); });
// Lets the page's events in; how many STOP presses came meanwhile.
EM_ASYNC_JS(int, pagePoll, (), { return await Module.pixvuPage.poll(); });
// `bytes` at `source` deflated by the browser into `out` if they fit in `room`:
// their length, else 0.
EM_ASYNC_JS(int, pageDeflate, (const std::uint8_t* source, int bytes, std::uint8_t* out, int room), {
    try {
        const stream = new Blob([HEAPU8.subarray(source, source + bytes)]).stream()
            .pipeThrough(new CompressionStream('deflate'));
        const deflated = new Uint8Array(await new Response(stream).arrayBuffer());
        if (deflated.length > room) return 0;
        HEAPU8.set(deflated, out);
        return deflated.length;
    } catch (error) {
        return 0;
    }
});

namespace host {

namespace {

constexpr int kStopKey = -2;  // what the page's key wait answers for STOP

std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

// The deflate's worst case: stored blocks of at least 16 KiB, each with a
// 5-byte head, inside zlib's 2-byte head and 4-byte check.
std::size_t PageDeflater::zlibBound(std::size_t bytes) { return bytes + 5 * (bytes / 16384 + 1) + 6 + 64; }

std::size_t PageDeflater::zlib(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out, std::size_t room) {
    const int deflated = pageDeflate(in, static_cast<int>(bytes), out, static_cast<int>(room));
    return deflated > 0 ? static_cast<std::size_t>(deflated) : 0;
}

std::uint32_t PageDeflater::crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PageFrontend::present(const Frame& frame, FrameMoment moment) {
    const int pageMoment = moment == FrameMoment::End ? 1 : 0;
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    rgba_.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba_[4 * i] = frame.rgb[3 * i];
        rgba_[4 * i + 1] = frame.rgb[3 * i + 1];
        rgba_[4 * i + 2] = frame.rgb[3 * i + 2];
        rgba_[4 * i + 3] = 0xFF;
    }
    pagePresent(rgba_.data(), frame.width, frame.height, pageMoment);
    // Painted first, so that the picture shows while its PNG is deflated.
    if (std::string whyNot = encodePng(frame, png_, deflater_); !whyNot.empty()) {
        note("pixvu: no PNG of this screen: " + whyNot + "\n");
        png_.clear();
    }
    pageSnapshot(png_.data(), static_cast<int>(png_.size()), pageMoment);
}

int PageFrontend::readKey() {
    for (;;) {
        const int key = pageNextKey();
        if (key != kStopKey) return key;
        raiseStops(1);  // STOP interrupts the wait
    }
}

int PageFrontend::keyAhead() { return pageKeyAhead(); }

void PageFrontend::flushTranscript() {
    if (pending_.empty()) return;
    pageTranscript(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
}

void PageFrontend::fileOpened(std::string_view name) {
    pageFileOpened(name.data(), static_cast<int>(name.size()));
    flushTranscript();
    raiseStops(pagePoll());
}

void PageFrontend::note(std::string_view text) {
    pending_ += text;
    flushTranscript();
}

void PageFrontend::raiseStops(int count) {
    for (; count > 0; --count) machine_.interrupts.raiseStop();
}

}  // namespace host
