#pragma once
// The tests' own writers of PC-98 disk image containers (FDI, D88, NFD r0
// and r1, HDI, NHD, THD, Virtual98 HDD) and of the PC-98 partition table,
// put around raw FAT images that dosfstools and mtools make.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace disk_writers {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline void putText(Bytes& b, std::size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + at); }

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Bytes that differ from file to file and from place to place.
inline Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : b) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
inline bool haveFatTools() { return onPath("mkfs.fat") && onPath("mcopy") && onPath("mmd") && onPath("mattrib"); }

// A FAT image made by mkfs.fat and filled by mtools in `scratch`: `layout`
// is mkfs.fat's options, `kib` the size, then each step an mtools command
// run on the image ("mmd ::/CG", "mcopy FILE ::/CG/A.BMP", ...), where
// "{host}" stands for the scratch folder.
struct FatImage {
    std::string scratch, layout;
    unsigned kib = 0;
    std::vector<std::string> steps;
};

inline bool runQuiet(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline Bytes makeFat(const FatImage& spec, std::string* failed = nullptr) {
    const std::string image = spec.scratch + "/fat.img";
    ::unlink(image.c_str());
    std::vector<std::string> commands{"mkfs.fat -C " + spec.layout + " " + quoted(image) + " " + std::to_string(spec.kib)};
    for (std::string step : spec.steps) {
        for (std::size_t at; (at = step.find("{host}")) != std::string::npos;) step.replace(at, 6, spec.scratch);
        std::size_t space = step.find(' ');
        commands.push_back(step.substr(0, space) + " -i " + quoted(image) + step.substr(space));
    }
    for (const std::string& c : commands)
        if (!runQuiet(c)) {
            if (failed) *failed = c;
            return {};
        }
    Bytes b = readFile(image);
    ::unlink(image.c_str());
    return b;
}

// Replaces the 11-byte directory name `from` ("NAME    EXT") by `to`
// wherever it stands as an entry's name (32-byte aligned): how the tests
// store CP932 names and a leading 05h exactly as DOS does.
inline int renameEntry(Bytes& image, const std::string& from, const std::string& to) {
    int count = 0;
    for (std::size_t i = 0; i + 32 <= image.size(); i += 32)
        if (std::memcmp(image.data() + i, from.data(), 11) == 0) {
            std::memcpy(image.data() + i, to.data(), 11);
            ++count;
        }
    return count;
}

struct Geometry {
    std::uint32_t sectorBytes, sectorsPerTrack, heads, cylinders;
    std::uint64_t bytes() const { return std::uint64_t{sectorBytes} * sectorsPerTrack * heads * cylinders; }
};
constexpr Geometry k2hd{1024, 8, 2, 77};

inline Bytes padded(const Bytes& raw, std::uint64_t size) {
    Bytes b(raw);
    b.resize(size, 0);
    return b;
}

// Anex86 FDI (floppy) and HDI (hard disk): eight words and a 4096-byte header.
inline Bytes anex86(const Bytes& raw, Geometry g, std::uint32_t type) {
    Bytes b(4096, 0);
    put32(b, 4, type);
    put32(b, 8, 4096);
    put32(b, 12, static_cast<std::uint32_t>(g.bytes()));
    put32(b, 16, g.sectorBytes);
    put32(b, 20, g.sectorsPerTrack);
    put32(b, 24, g.heads);
    put32(b, 28, g.cylinders);
    Bytes data = padded(raw, g.bytes());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
inline Bytes fdi(const Bytes& raw, Geometry g = k2hd) { return anex86(raw, g, g.sectorBytes == 1024 ? 0x90 : 0x30); }
inline Bytes hdi(const Bytes& raw, Geometry g) { return anex86(raw, g, 0); }

inline std::uint8_t sizeCode(std::uint32_t bytes) {
    std::uint8_t n = 0;
    while ((128u << n) < bytes) ++n;
    return n;
}

// The order sectors are stored in within a track: interleaved, so that a
// reader that does not place them by their R reads the wrong ones.
inline std::vector<std::uint32_t> interleaved(std::uint32_t sectors) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t start = 0; start < 3; ++start)
        for (std::uint32_t r = start; r < sectors; r += 3) order.push_back(r + 1);
    return order;
}

// D88: 0x2B0-byte header, 164 track offsets, sectors after 16-byte headers.
inline Bytes d88(const Bytes& raw, Geometry g = k2hd) {
    Bytes data = padded(raw, g.bytes());
    Bytes b(0x2B0, 0);
    putText(b, 0, "PIXVU TEST");
    b[0x1B] = g.sectorBytes == 1024 ? 0x20 : 0x10;
    const std::uint32_t tracks = g.cylinders * g.heads;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        put32(b, 0x20 + 4 * t, static_cast<std::uint32_t>(b.size()));
        for (std::uint32_t r : interleaved(g.sectorsPerTrack)) {
            Bytes h(16, 0);
            h[0] = static_cast<std::uint8_t>(t / g.heads);
            h[1] = static_cast<std::uint8_t>(t % g.heads);
            h[2] = static_cast<std::uint8_t>(r);
            h[3] = sizeCode(g.sectorBytes);
            put16(h, 4, g.sectorsPerTrack);
            put16(h, 14, g.sectorBytes);
            b.insert(b.end(), h.begin(), h.end());
            auto from = data.begin() + (std::uint64_t{t} * g.sectorsPerTrack + r - 1) * g.sectorBytes;
            b.insert(b.end(), from, from + g.sectorBytes);
        }
    }
    put32(b, 0x1C, static_cast<std::uint32_t>(b.size()));
    return b;
}

inline void nfdSectorId(std::uint8_t* id, std::uint32_t track, std::uint32_t heads, std::uint32_t r, Geometry g) {
    id[0] = static_cast<std::uint8_t>(track / heads);
    id[1] = static_cast<std::uint8_t>(track % heads);
    id[2] = static_cast<std::uint8_t>(r);
    id[3] = sizeCode(g.sectorBytes);
    id[4] = 1;  // MFM
}

// NFD r0: a fixed table of 163 x 26 sector IDs, the data after the header.
inline Bytes nfd0(const Bytes& raw, Geometry g = k2hd) {
    Bytes data = padded(raw, g.bytes());
    constexpr std::size_t kHeader = 0x120 + 163 * 26 * 16 + 16;
    Bytes b(kHeader, 0);
    putText(b, 0, "T98FDDIMAGE.R0");
    put32(b, 0x110, kHeader);
    b[0x115] = static_cast<std::uint8_t>(g.heads);
    for (std::uint32_t t = 0; t < 163; ++t)
        for (std::uint32_t s = 0; s < 26; ++s) b[0x120 + (t * 26 + s) * 16] = 0xFF;
    Bytes body;
    for (std::uint32_t t = 0; t < g.cylinders * g.heads; ++t) {
        std::uint32_t s = 0;
        for (std::uint32_t r : interleaved(g.sectorsPerTrack)) {
            nfdSectorId(b.data() + 0x120 + (t * 26 + s++) * 16, t, g.heads, r, g);
            auto from = data.begin() + (std::uint64_t{t} * g.sectorsPerTrack + r - 1) * g.sectorBytes;
            body.insert(body.end(), from, from + g.sectorBytes);
        }
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// NFD r1: 164 track offsets to track records (sector count, special-read
// count, the sectors' IDs); the data after the header, track by track.
// Sector `retried` (an index over the whole disk) is stored twice, as a
// sector read again is.
inline Bytes nfd1(const Bytes& raw, Geometry g = k2hd, std::uint32_t retried = 5) {
    Bytes data = padded(raw, g.bytes());
    const std::uint32_t tracks = g.cylinders * g.heads, record = 16 + 16 * g.sectorsPerTrack;
    const std::size_t header = 0x120 + 164 * 4 + 16 + std::size_t{tracks} * record;
    Bytes b(header, 0);
    putText(b, 0, "T98FDDIMAGE.R1");
    put32(b, 0x110, static_cast<std::uint32_t>(header));
    b[0x115] = static_cast<std::uint8_t>(g.heads);
    Bytes body;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        const std::size_t at = 0x120 + 164 * 4 + 16 + std::size_t{t} * record;
        put32(b, 0x120 + 4 * t, static_cast<std::uint32_t>(at));
        put16(b, at, g.sectorsPerTrack);
        std::uint32_t s = 0;
        for (std::uint32_t r : interleaved(g.sectorsPerTrack)) {
            std::uint8_t* id = b.data() + at + 16 + 16 * s++;
            nfdSectorId(id, t, g.heads, r, g);
            const std::uint64_t index = std::uint64_t{t} * g.sectorsPerTrack + r - 1;
            auto from = data.begin() + index * g.sectorBytes;
            body.insert(body.end(), from, from + g.sectorBytes);
            if (index == retried) {
                id[10] = 1;
                body.insert(body.end(), from, from + g.sectorBytes);
            }
        }
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// T98-Next NHD: signature, comment, header size, geometry; 512-byte header.
inline Bytes nhd(const Bytes& disk, Geometry g) {
    Bytes b(512, 0);
    putText(b, 0, "T98HDDIMAGE.R0");
    put32(b, 0x110, 512);
    put32(b, 0x114, g.cylinders);
    put16(b, 0x118, g.heads);
    put16(b, 0x11A, g.sectorsPerTrack);
    put16(b, 0x11C, g.sectorBytes);
    Bytes data = padded(disk, g.bytes());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// THD: the cylinder count in a 256-byte header; 8 heads, 33 sectors of 256 bytes.
constexpr Geometry kThd{256, 33, 8, 0};
inline Bytes thd(const Bytes& disk, std::uint32_t cylinders) {
    Bytes b(256, 0);
    put16(b, 0, cylinders);
    Bytes data = padded(disk, Geometry{256, 33, 8, cylinders}.bytes());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Virtual98 HDD: "VHD1.00", comment, geometry and sector total; 220-byte header.
inline Bytes vhd(const Bytes& disk, Geometry g) {
    Bytes b(0xDC, 0);
    putText(b, 0, "VHD1.00");
    putText(b, 8, "pixvu test disk");
    put16(b, 0x8C, static_cast<std::uint32_t>(g.bytes() >> 20));
    put16(b, 0x8E, g.sectorBytes);
    b[0x90] = static_cast<std::uint8_t>(g.sectorsPerTrack);
    b[0x91] = static_cast<std::uint8_t>(g.heads);
    put16(b, 0x92, g.cylinders);
    put32(b, 0x94, g.sectorsPerTrack * g.heads * g.cylinders);
    Bytes data = padded(disk, g.bytes());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A PC-98 hard disk: the IPL in sector 0, the partition table at byte 512
// (the second sector, or the third and fourth of 256-byte sectors), each
// partition from a cylinder boundary, the first at cylinder 1.
struct PartitionSpec {
    Bytes fat;
    std::uint8_t mid = 0xA0, sid = 0xA1;  // bootable DOS, active
    std::string name = "MS-DOS 6.20";
};
struct HardDisk {
    Bytes bytes;
    Geometry geometry;
};
inline HardDisk partitioned(const std::vector<PartitionSpec>& parts, std::uint32_t sectorBytes,
                            std::uint32_t sectorsPerTrack, std::uint32_t heads) {
    Geometry g{sectorBytes, sectorsPerTrack, heads, 1};
    const std::uint64_t cylinder = std::uint64_t{sectorBytes} * sectorsPerTrack * heads;
    for (const PartitionSpec& p : parts) g.cylinders += static_cast<std::uint32_t>((p.fat.size() + cylinder - 1) / cylinder);
    Bytes disk(g.bytes(), 0);
    putText(disk, 4, "IPL1");
    disk[0xFE] = 0x55;
    disk[0xFF] = 0xAA;
    const std::size_t table = sectorBytes > 512 ? sectorBytes : 512;
    std::uint32_t at = 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartitionSpec& p = parts[i];
        const std::uint32_t cylinders = static_cast<std::uint32_t>((p.fat.size() + cylinder - 1) / cylinder);
        std::uint8_t* e = disk.data() + table + 32 * i;
        e[0] = p.mid;
        e[1] = p.sid;
        e[6] = static_cast<std::uint8_t>(at), e[7] = static_cast<std::uint8_t>(at >> 8);      // IPL
        e[10] = static_cast<std::uint8_t>(at), e[11] = static_cast<std::uint8_t>(at >> 8);    // start
        const std::uint32_t last = at + cylinders - 1;
        e[14] = static_cast<std::uint8_t>(last), e[15] = static_cast<std::uint8_t>(last >> 8);  // end
        std::string name = p.name;
        name.resize(16, ' ');
        std::memcpy(e + 16, name.data(), 16);
        std::copy(p.fat.begin(), p.fat.end(), disk.begin() + at * cylinder);
        at += cylinders;
    }
    return {disk, g};
}

// A FAT image of 512-byte sectors told as one of 256-byte sectors: every
// area stays where it is in bytes, only the counts in the BPB double.
inline Bytes asSectorsOf256(Bytes fat) {
    auto get16 = [&](std::size_t at) { return static_cast<std::uint32_t>(fat[at] | fat[at + 1] << 8); };
    put16(fat, 0x0B, 256);
    fat[0x0D] = static_cast<std::uint8_t>(fat[0x0D] * 2);
    put16(fat, 0x0E, get16(0x0E) * 2);
    put16(fat, 0x16, get16(0x16) * 2);
    if (get16(0x13)) put16(fat, 0x13, get16(0x13) * 2);
    else put32(fat, 0x20, (get16(0x20) | get16(0x22) << 16) * 2);
    return fat;
}

}  // namespace disk_writers
