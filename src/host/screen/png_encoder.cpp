#include "host/screen/png_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace host {

namespace {

constexpr int kCellWidth = 8, kCellHeight = 16;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk: length, type, data, and the CRC of type and data.
void chunk(Deflater& deflater, std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
           std::size_t bytes) {
    put32(out, static_cast<std::uint32_t>(bytes));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (bytes) out.insert(out.end(), data, data + bytes);
    put32(out, deflater.crc32(0, out.data() + start, out.size() - start));
}

// A buffer that keeps its storage from one picture to the next and does not
// zero what it grows by: the compressor's output is far smaller than its
// bound, and only the pages it writes are ever faulted in (vector's zeroing
// of a 256 KiB bound touched all 64 of them, for every picture).
class ScratchBuffer {
public:
    std::uint8_t* take(std::size_t bytes) {
        if (bytes > capacity_) {
            data_.reset(new std::uint8_t[bytes]);
            capacity_ = bytes;
        }
        size_ = bytes;
        return data_.get();
    }
    std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

int paletteBitDepth(std::size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// The image data before filtering: each row a filter byte (0, None) and the
// row, one byte an index packed to the bit depth, or three bytes a pixel.
void rawRows(const Frame& frame, const ScreenColours* palette, int bitDepth, ScratchBuffer& raw) {
    const int width = frame.width;
    const std::size_t rowBytes = palette ? (static_cast<std::size_t>(width) * bitDepth + 7) / 8 : width * std::size_t{3};
    raw.take((rowBytes + 1) * frame.height);  // every byte is written below
    // The text cells by the band of 16 lines they cover, in drawing order.
    std::vector<std::vector<const TextCell*>> bands(static_cast<std::size_t>(frame.height / kCellHeight + 1));
    for (const TextCell& cell : frame.text)
        if (cell.row < bands.size()) bands[cell.row].push_back(&cell);

    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * (palette ? 1 : 3));
    std::uint8_t rgbOfIndex[256][3];
    if (!palette) {
        for (int i = 0; i < 256; ++i) std::memcpy(rgbOfIndex[i], &frame.palette[3 * i], 3);
    }
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* source = frame.indices.empty() ? nullptr : frame.indices.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = raw.data() + (rowBytes + 1) * y + 1;
        out[-1] = 0;
        // A row of the graphics as the one above it, with no text on either,
        // comes out as that row did (most of a screen is such rows).
        if (y > 0 && bands[y / kCellHeight].empty() && bands[(y - 1) / kCellHeight].empty() &&
            (!source || std::memcmp(source, source - width, static_cast<std::size_t>(width)) == 0)) {
            std::memcpy(out, out - (rowBytes + 1), rowBytes);
            continue;
        }
        if (palette) {
            if (source) {
                for (int x = 0; x < width; ++x) line[x] = palette->graphicsIndex[source[x]];
            } else {
                std::fill(line.begin(), line.end(), palette->graphicsIndex[0]);
            }
        } else if (source) {
            for (int x = 0; x < width; ++x) std::memcpy(&line[3 * x], rgbOfIndex[source[x]], 3);
        } else {
            std::fill(line.begin(), line.end(), std::uint8_t{0});
        }
        for (const TextCell* cell : bands[y / kCellHeight]) {
            const std::uint8_t bits = cell->bits[y % kCellHeight];
            if (!bits) continue;
            std::uint8_t rgb[3];
            textColour(cell->colour, rgb);
            for (int x = 0; x < kCellWidth; ++x) {
                if (!(bits & (0x80 >> x))) continue;
                const std::size_t at = static_cast<std::size_t>(cell->column) * kCellWidth + x;
                if (palette) line[at] = palette->textIndex[cell->colour & 7];
                else std::memcpy(&line[3 * at], rgb, 3);
            }
        }
        if (!palette || bitDepth == 8) {
            std::memcpy(out, line.data(), rowBytes);
        } else {
            const int perByte = 8 / bitDepth;
            std::memset(out, 0, rowBytes);
            for (int x = 0; x < width; ++x)
                out[x / perByte] |= static_cast<std::uint8_t>(line[x] << (8 - bitDepth * (x % perByte + 1)));
        }
    }
}

// Rows of whole bytes (8-bit indices, RGB) go unfiltered (PNG's filter 0)
// or each byte less the one a pixel to its left (Sub, 1), and an 8-bit
// palette keeps the machine's order of entries or takes them in order of
// brightness, whichever deflates smallest on every 16th row. Sub suits
// pictures whose neighbouring pixels are neighbouring entries; a palette in
// no order of colour (a quantiser's) leaves its gradients none, unless its
// entries are put in order. Rows of 1, 2 or 4 bits a pixel go as they are:
// a byte of several pixels has no neighbour to be told from.
constexpr int kSub = 1;
constexpr int kTrialStride = 16;

// A row Sub-filtered into `out` (filter byte at out[-1]), which may be the
// row itself: the row is read from a copy, so that the loop has no store
// that a later load depends on and the compiler can vectorise it.
void subRow(const std::uint8_t* row, std::size_t rowBytes, std::size_t left, std::uint8_t* out) {
    thread_local std::vector<std::uint8_t> copy;
    copy.assign(row, row + rowBytes);
    const std::uint8_t* in = copy.data();
    out[-1] = kSub;
    std::memcpy(out, in, std::min(left, rowBytes));
    for (std::size_t i = left; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] - in[i - left]);
}

// Each entry's place when the palette is in order of brightness (ties in
// the machine's order).
std::array<std::uint8_t, 256> brightnessOrder(const ScreenColours& colours) {
    const auto& c = colours.colours;
    std::array<int, 256> entries{};
    for (std::size_t i = 0; i < c.size(); ++i) entries[i] = static_cast<int>(i);
    const auto brightness = [&](int i) { return 299 * c[i][0] + 587 * c[i][1] + 114 * c[i][2]; };
    std::stable_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(c.size()),
                     [&](int a, int b) { return brightness(a) < brightness(b); });
    std::array<std::uint8_t, 256> place{};
    for (std::size_t k = 0; k < c.size(); ++k) place[entries[k]] = static_cast<std::uint8_t>(k);
    return place;
}

enum class Layout { None, Sub, SubInBrightnessOrder };

// Which layout of the rows of `raw` (unfiltered) deflates smallest, by a
// trial on the sample rows; `place` is null where the palette keeps its order.
Layout smallestLayout(Deflater& deflater, const ScratchBuffer& raw,
                      std::size_t rowBytes, std::size_t left, int height, const std::uint8_t* place) {
    const std::size_t line = rowBytes + 1;
    const int samples = (height + kTrialStride - 1) / kTrialStride;
    thread_local ScratchBuffer sample, out;
    sample.take(line * samples);
    out.take(deflater.zlibBound(sample.size()));
    const auto deflatedSize = [&] {
        return deflater.zlib(sample.data(), sample.size(), out.data(), out.size());
    };
    for (int k = 0; k < samples; ++k) std::memcpy(sample.data() + line * k, raw.data() + line * kTrialStride * k, line);
    Layout best = Layout::None;
    std::size_t bestBytes = deflatedSize();
    for (int k = 0; k < samples; ++k) subRow(sample.data() + line * k + 1, rowBytes, left, sample.data() + line * k + 1);
    if (const std::size_t bytes = deflatedSize(); bytes <= bestBytes) best = Layout::Sub, bestBytes = bytes;
    if (place) {
        for (int k = 0; k < samples; ++k) {
            std::uint8_t* row = sample.data() + line * k + 1;
            const std::uint8_t* from = raw.data() + line * kTrialStride * k + 1;
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = place[from[i]];
            subRow(row, rowBytes, left, row);
        }
        if (deflatedSize() < bestBytes) best = Layout::SubInBrightnessOrder;
    }
    return best;
}

}  // namespace

std::string encodePng(const Frame& frame, std::vector<std::uint8_t>& png, Deflater& deflater) {
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    if (frame.width <= 0 || frame.height <= 0 || (!frame.indices.empty() && frame.indices.size() != pixels))
        return "no frame to write";

    ScreenColours colours;
    const bool paletted = screenColours(frame, colours);
    const int bitDepth = paletted ? paletteBitDepth(colours.colours.size()) : 8;
    thread_local ScratchBuffer raw, deflated;
    rawRows(frame, paletted ? &colours : nullptr, bitDepth, raw);
    const std::size_t rowBytes = raw.size() / frame.height - 1;
    const std::size_t left = paletted ? 1 : 3;
    if (!paletted || bitDepth == 8) {
        const std::array<std::uint8_t, 256> place = paletted ? brightnessOrder(colours) : std::array<std::uint8_t, 256>{};
        const Layout layout = smallestLayout(deflater, raw, rowBytes, left, frame.height,
                                             paletted ? place.data() : nullptr);
        if (layout == Layout::SubInBrightnessOrder) {
            std::vector<std::array<std::uint8_t, 3>> ordered(colours.colours.size());
            for (std::size_t i = 0; i < ordered.size(); ++i) ordered[place[i]] = colours.colours[i];
            colours.colours = std::move(ordered);
        }
        for (int y = 0; layout != Layout::None && y < frame.height; ++y) {
            std::uint8_t* row = raw.data() + (rowBytes + 1) * y + 1;
            if (layout == Layout::SubInBrightnessOrder)
                for (std::size_t i = 0; i < rowBytes; ++i) row[i] = place[row[i]];
            subRow(row, rowBytes, left, row);
        }
    }
    deflated.take(deflater.zlibBound(raw.size()));
    const std::size_t deflatedBytes = deflater.zlib(raw.data(), raw.size(), deflated.data(), deflated.size());
    if (deflatedBytes == 0) return "the picture could not be deflated";

    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    png.reserve(8 + 25 + 12 + 3 * colours.colours.size() + 12 + deflatedBytes + 12);
    // Width, height, bit depth, colour type (3 palette, 2 RGB); deflate, the
    // five row filters, no interlace.
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(frame.width));
    put32(header, static_cast<std::uint32_t>(frame.height));
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(paletted ? 3 : 2), 0, 0, 0});
    chunk(deflater, png, "IHDR", header.data(), header.size());
    if (paletted) {
        std::vector<std::uint8_t> plte;
        for (const auto& c : colours.colours) plte.insert(plte.end(), c.begin(), c.end());
        chunk(deflater, png, "PLTE", plte.data(), plte.size());
    }
    chunk(deflater, png, "IDAT", deflated.data(), deflatedBytes);
    chunk(deflater, png, "IEND", nullptr, 0);
    return {};
}

}  // namespace host
