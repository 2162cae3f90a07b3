#include "machine/disks/disk_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "machine/disks/bytes.h"

namespace pc98::disks {

std::shared_ptr<DiskLayout> DiskLayout::linear(std::shared_ptr<ImageSource> source, std::uint64_t dataOffset,
                                               Geometry geometry, std::string kind, bool hardDisk) {
    std::shared_ptr<DiskLayout> disk(new DiskLayout);
    disk->source_ = std::move(source);
    disk->geometry_ = geometry;
    disk->kind_ = std::move(kind);
    disk->hardDisk_ = hardDisk;
    disk->dataOffset_ = dataOffset;
    disk->size_ = std::uint64_t{geometry.sectorBytes} * geometry.sectorsPerTrack * geometry.heads * geometry.cylinders;
    return disk;
}

std::shared_ptr<DiskLayout> DiskLayout::mapped(std::shared_ptr<ImageSource> source, std::vector<Slot> slots,
                                               Geometry geometry, std::string kind) {
    std::shared_ptr<DiskLayout> disk(new DiskLayout);
    disk->source_ = std::move(source);
    disk->geometry_ = geometry;
    disk->kind_ = std::move(kind);
    disk->size_ = std::uint64_t{geometry.sectorBytes} * slots.size();
    disk->slots_ = std::move(slots);
    return disk;
}

bool DiskLayout::read(std::uint64_t offset, void* into, std::size_t count) {
    if (offset > size_ || count > size_ - offset) return false;
    if (slots_.empty()) return source_->readAt(dataOffset_ + offset, into, count);
    auto* out = static_cast<std::uint8_t*>(into);
    const std::uint32_t bytes = geometry_.sectorBytes;
    while (count > 0) {
        const Slot& slot = slots_[offset / bytes];
        std::uint32_t within = static_cast<std::uint32_t>(offset % bytes);
        std::size_t n = std::min<std::size_t>(count, bytes - within);
        if (slot.stored < bytes || !source_->readAt(slot.fileOffset + within, out, n)) return false;
        out += n;
        offset += n;
        count -= n;
    }
    return true;
}

namespace {

using Geometry = DiskLayout::Geometry;
using Slot = DiskLayout::Slot;

Recognised notRecognised() { return {}; }
Recognised damaged(std::string why) { return {true, std::move(why), nullptr}; }
Recognised found(std::shared_ptr<DiskLayout> disk) { return {true, {}, std::move(disk)}; }

bool validSectorBytes(std::uint32_t n) { return n >= 128 && n <= 8192 && (n & (n - 1)) == 0; }

std::string cutShort(const char* kind, std::uint64_t wanted, std::uint64_t held) {
    return std::string(kind) + " image cut short: its header gives " + std::to_string(wanted) +
           " bytes, the file holds " + std::to_string(held);
}

// A floppy's sectors as the container's headers list them, one track after
// another: each sector with its own size code, placed by its R. The disk's
// sector size is the one most sectors have (a few tracks of another size,
// such as an FM track 0, are left out of it).
struct ListedSector {
    std::uint32_t track = 0;
    std::uint8_t r = 0, n = 0;
    std::uint64_t fileOffset = 0;
    std::uint32_t stored = 0;
};

Recognised mapSectors(std::shared_ptr<ImageSource>&& source, const std::vector<ListedSector>& listed,
                      const char* kind) {
    std::array<std::uint32_t, 8> bySize{};
    for (const ListedSector& s : listed)
        if (s.n < 8) ++bySize[s.n];
    int common = static_cast<int>(std::max_element(bySize.begin(), bySize.end()) - bySize.begin());
    if (bySize[common] == 0) return damaged(std::string(kind) + " image holds no sectors");
    Geometry g;
    g.sectorBytes = 128u << common;
    g.heads = 2;
    std::uint32_t tracks = 0;
    for (const ListedSector& s : listed) {
        if (s.n != common || s.r == 0) continue;
        g.sectorsPerTrack = std::max<std::uint32_t>(g.sectorsPerTrack, s.r);
        tracks = std::max(tracks, s.track + 1);
    }
    g.cylinders = (tracks + 1) / 2;
    std::vector<Slot> slots(std::size_t{tracks} * g.sectorsPerTrack);
    for (const ListedSector& s : listed) {
        if (s.n != common || s.r == 0) continue;
        Slot& slot = slots[std::size_t{s.track} * g.sectorsPerTrack + (s.r - 1)];
        if (slot.stored == 0) slot = {s.fileOffset, s.stored};  // the first of a repeated ID
    }
    return found(DiskLayout::mapped(std::move(source), std::move(slots), g, kind));
}

// D88 (also .d98, .88d): a 0x20-byte header with the disk's size, a table of
// track offsets, and per track its sectors, each after a 16-byte header
// giving C, H, R, N, the track's sector count and the bytes stored.
Recognised d88(std::shared_ptr<ImageSource>& source) {
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[0x2B0] = {};
    if (fileSize < 0x24 || !source->readAt(0, h, 0x24)) return notRecognised();
    const std::uint8_t media = h[0x1B];
    const std::uint32_t diskSize = le32(h + 0x1C), first = le32(h + 0x20);
    if ((media & 0x0F) != 0 || media > 0x40 || (h[0x1A] != 0 && h[0x1A] != 0x10)) return notRecognised();
    if ((first != 0x2A0 && first != 0x2B0) || diskSize < first) return notRecognised();
    if (fileSize < diskSize) return damaged(cutShort("D88", diskSize, fileSize));
    if (!source->readAt(0, h, first)) return damaged("D88 track table unreadable");
    const std::uint32_t tracks = (first - 0x20) / 4;
    std::vector<ListedSector> listed;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        std::uint64_t at = le32(h + 0x20 + 4 * t);
        if (at == 0) continue;
        if (at < first || at >= diskSize) return damaged("D88 track " + std::to_string(t) + " lies outside the image");
        std::uint32_t count = 1;
        for (std::uint32_t s = 0; s < count; ++s) {
            std::uint8_t sh[16];
            if (at + 16 > diskSize || !source->readAt(at, sh, 16))
                return damaged("D88 track " + std::to_string(t) + " runs past the image's end");
            if (s == 0) count = std::min<std::uint32_t>(le16(sh + 4), 255);
            if (count == 0) break;
            std::uint32_t stored = le16(sh + 14);
            if (at + 16 + stored > diskSize)
                return damaged("D88 sector data of track " + std::to_string(t) + " runs past the image's end");
            listed.push_back({t, sh[2], sh[3], at + 16, stored});
            at += 16 + stored;
        }
    }
    return mapSectors(std::move(source), listed, "D88");
}

// NFD r0: a fixed table of 163 tracks of 26 sector IDs (C FFh: no sector);
// the sectors' data follows the header in the table's order.
Recognised nfd0(std::shared_ptr<ImageSource>& source) {
    constexpr std::uint32_t kTable = 0x120, kTracks = 163, kSectors = 26, kHeader = kTable + kTracks * kSectors * 16;
    const std::uint64_t fileSize = source->size();
    std::vector<std::uint8_t> h(kHeader);
    if (fileSize < kHeader || !source->readAt(0, h.data(), kHeader))
        return damaged(cutShort("NFD r0", kHeader, fileSize));
    std::uint64_t data = le32(h.data() + 0x110);
    if (data < kHeader) return damaged("NFD r0 header size " + std::to_string(data) + " is too small");
    std::vector<ListedSector> listed;
    for (std::uint32_t t = 0; t < kTracks; ++t)
        for (std::uint32_t s = 0; s < kSectors; ++s) {
            const std::uint8_t* id = h.data() + kTable + (t * kSectors + s) * 16;
            if (id[0] == 0xFF) continue;
            if (id[3] > 7) return damaged("NFD r0 sector size code " + std::to_string(id[3]) + " is out of range");
            std::uint32_t bytes = 128u << id[3];
            listed.push_back({t, id[2], id[3], data, bytes});
            data += bytes;
        }
    if (data > fileSize) return damaged(cutShort("NFD r0", data, fileSize));
    return mapSectors(std::move(source), listed, "NFD r0");
}

// NFD r1: a table of 164 track offsets; at each, a 16-byte track record with
// its sector and special-read counts, then their 16-byte IDs. The data of
// each track's sectors (repeated for a sector read more than once) and then
// of its special reads follows the header, track by track.
Recognised nfd1(std::shared_ptr<ImageSource>& source) {
    constexpr std::uint32_t kTable = 0x120, kTracks = 164, kHeader = kTable + kTracks * 4 + 16;
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[kHeader];
    if (fileSize < kHeader || !source->readAt(0, h, kHeader)) return damaged(cutShort("NFD r1", kHeader, fileSize));
    const std::uint64_t headSize = le32(h + 0x110);
    if (headSize < kHeader || headSize > fileSize) return damaged(cutShort("NFD r1", headSize, fileSize));
    std::uint64_t data = headSize;
    std::vector<ListedSector> listed;
    for (std::uint32_t t = 0; t < kTracks; ++t) {
        std::uint64_t at = le32(h + kTable + 4 * t);
        if (at == 0) continue;
        std::uint8_t track[16];
        if (at < kHeader || at + 16 > headSize || !source->readAt(at, track, 16))
            return damaged("NFD r1 track " + std::to_string(t) + " lies outside the header");
        const std::uint32_t sectors = le16(track), diags = le16(track + 2);
        if (at + 16 + std::uint64_t{sectors + diags} * 16 > headSize)
            return damaged("NFD r1 track " + std::to_string(t) + " lies outside the header");
        std::vector<std::uint8_t> ids(std::size_t{sectors + diags} * 16);
        if (!ids.empty() && !source->readAt(at + 16, ids.data(), ids.size()))
            return damaged("NFD r1 track " + std::to_string(t) + " unreadable");
        for (std::uint32_t s = 0; s < sectors; ++s) {
            const std::uint8_t* id = ids.data() + s * 16;
            if (id[3] > 7) return damaged("NFD r1 sector size code " + std::to_string(id[3]) + " is out of range");
            std::uint32_t bytes = 128u << id[3];
            listed.push_back({t, id[2], id[3], data, bytes});
            data += std::uint64_t{bytes} * (1u + id[10]);
        }
        for (std::uint32_t d = 0; d < diags; ++d) {
            const std::uint8_t* id = ids.data() + (sectors + d) * 16;
            data += std::uint64_t{le32(id + 10)} * (1u + id[9]);
        }
    }
    if (data > fileSize) return damaged(cutShort("NFD r1", data, fileSize));
    return mapSectors(std::move(source), listed, "NFD r1");
}

// Anex86 FDI and HDI share one header: eight little-endian words (0, the
// drive type, header size, data size, sector size, sectors, heads,
// cylinders). The floppy types tell the two apart.
Recognised anex86(std::shared_ptr<ImageSource>& source) {
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[32];
    if (fileSize < 32 || !source->readAt(0, h, 32)) return notRecognised();
    const std::uint32_t type = le32(h + 4), headSize = le32(h + 8), dataSize = le32(h + 12);
    Geometry g{le32(h + 16), le32(h + 20), le32(h + 24), le32(h + 28)};
    if (le32(h) != 0 || !validSectorBytes(g.sectorBytes) || headSize < 32 || headSize > (1u << 20)) return notRecognised();
    if (g.sectorsPerTrack == 0 || g.sectorsPerTrack > 255 || g.heads == 0 || g.heads > 255 || g.cylinders == 0 ||
        g.cylinders > 65535)
        return notRecognised();
    if (std::uint64_t{g.sectorBytes} * g.sectorsPerTrack * g.heads * g.cylinders != dataSize) return notRecognised();
    static constexpr std::uint32_t kFloppyTypes[] = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};
    const bool floppy = std::find(std::begin(kFloppyTypes), std::end(kFloppyTypes), type) != std::end(kFloppyTypes);
    const char* kind = floppy ? "FDI" : "HDI";
    if (fileSize < std::uint64_t{headSize} + dataSize) return damaged(cutShort(kind, std::uint64_t{headSize} + dataSize, fileSize));
    return found(DiskLayout::linear(std::move(source), headSize, g, kind, !floppy));
}

// T98-Next NHD: "T98HDDIMAGE.R0", a comment, then the header size, cylinders
// (32 bits), heads, sectors and sector size (16 bits each).
Recognised nhd(std::shared_ptr<ImageSource>& source) {
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[0x120];
    if (fileSize < sizeof h || !source->readAt(0, h, sizeof h)) return damaged(cutShort("NHD", sizeof h, fileSize));
    const std::uint32_t headSize = le32(h + 0x110);
    Geometry g{le16(h + 0x11C), le16(h + 0x11A), le16(h + 0x118), le32(h + 0x114)};
    if (headSize < sizeof h || !validSectorBytes(g.sectorBytes) || g.sectorsPerTrack == 0 || g.heads == 0 ||
        g.cylinders == 0 || g.cylinders > 0xFFFFFF)
        return damaged("NHD header gives no usable geometry");
    const std::uint64_t end = headSize + std::uint64_t{g.sectorBytes} * g.sectorsPerTrack * g.heads * g.cylinders;
    if (fileSize < end) return damaged(cutShort("NHD", end, fileSize));
    return found(DiskLayout::linear(std::move(source), headSize, g, "NHD", true));
}

// Virtual98 HDD: "VHD" and a version, a comment, then sector size (16 bits),
// sectors and heads (8 bits), cylinders (16 bits) and the sector total; the
// sectors follow the 220-byte header.
Recognised vhd(std::shared_ptr<ImageSource>& source) {
    constexpr std::uint32_t kHeader = 0xDC;
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[kHeader];
    if (fileSize < kHeader || !source->readAt(0, h, kHeader)) return damaged(cutShort("Virtual98 HDD", kHeader, fileSize));
    Geometry g{le16(h + 0x8E), h[0x90], h[0x91], le16(h + 0x92)};
    const std::uint32_t total = le32(h + 0x94);
    if (!validSectorBytes(g.sectorBytes) || g.sectorsPerTrack == 0 || g.heads == 0 || g.cylinders == 0 ||
        std::uint64_t{g.sectorsPerTrack} * g.heads * g.cylinders != total)
        return damaged("Virtual98 HDD header gives no usable geometry");
    const std::uint64_t end = kHeader + std::uint64_t{g.sectorBytes} * total;
    if (fileSize < end) return damaged(cutShort("Virtual98 HDD", end, fileSize));
    return found(DiskLayout::linear(std::move(source), kHeader, g, "Virtual98 HDD", true));
}

// THD: a 256-byte header whose first word is the cylinder count of a SASI
// disk of 8 heads, 33 sectors of 256 bytes. It has no signature: only an
// exact size counts.
Recognised thd(std::shared_ptr<ImageSource>& source) {
    const std::uint64_t fileSize = source->size();
    std::uint8_t h[2];
    if (fileSize < 256 || !source->readAt(0, h, 2)) return notRecognised();
    Geometry g{256, 33, 8, le16(h)};
    if (g.cylinders == 0 || fileSize != 256 + std::uint64_t{256} * 33 * 8 * g.cylinders) return notRecognised();
    return found(DiskLayout::linear(std::move(source), 256, g, "THD", true));
}

// A raw floppy has no header: its size names its format, and the caller
// takes it only when a FAT file system is found on it.
Recognised raw(std::shared_ptr<ImageSource>& source) {
    struct Format { std::uint64_t size; Geometry g; };
    static constexpr Format kFormats[] = {
        {1261568, {1024, 8, 2, 77}},  // 2HD, 1.25 MB
        {1310720, {1024, 8, 2, 80}},  // 2HD of 80 cylinders
        {1228800, {512, 15, 2, 80}},  // 2HC, 1.2 MB
        {1474560, {512, 18, 2, 80}},  // 1.44 MB
        {737280, {512, 9, 2, 80}},    // 2DD, 720 KB
        {655360, {512, 8, 2, 80}},    // 2DD, 640 KB
    };
    for (const Format& f : kFormats)
        if (source->size() == f.size) {
            Recognised r = found(DiskLayout::linear(std::move(source), 0, f.g, "raw", false));
            r.recognised = false;
            return r;
        }
    return notRecognised();
}

bool startsWith(ImageSource& source, const char* signature, std::size_t n) {
    std::uint8_t h[16];
    return source.size() >= n && source.readAt(0, h, n) && std::memcmp(h, signature, n) == 0;
}

bool vhdSignature(ImageSource& source) {
    std::uint8_t h[8];
    if (source.size() < 8 || !source.readAt(0, h, 8)) return false;
    return std::memcmp(h, "VHD", 3) == 0 && h[3] >= '0' && h[3] <= '9' && h[4] == '.' && h[5] >= '0' && h[5] <= '9' &&
           h[6] >= '0' && h[6] <= '9';
}

}  // namespace

Recognised recogniseContainer(std::shared_ptr<ImageSource> source) {
    if (startsWith(*source, "T98FDDIMAGE.R0", 15)) return nfd0(source);
    if (startsWith(*source, "T98FDDIMAGE.R1", 15)) return nfd1(source);
    if (startsWith(*source, "T98HDDIMAGE.R0", 15)) return nhd(source);
    if (vhdSignature(*source)) return vhd(source);
    // The rest have no signature: each reader looks at the header alone and
    // leaves the source where it is when the file is not of its kind.
    for (auto reader : {d88, anex86, thd, raw}) {
        Recognised r = reader(source);
        if (r.recognised || r.disk) return r;
    }
    return notRecognised();
}

}  // namespace pc98::disks
