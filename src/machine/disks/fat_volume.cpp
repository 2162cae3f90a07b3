#include "machine/disks/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "machine/disks/bytes.h"

namespace pc98::disks {
namespace {

struct Layout {
    std::uint32_t sectorBytes = 0, clusterBytes = 0, rootEntries = 0, rootCluster = 0;
    std::uint64_t fatOffset = 0, fatBytes = 0, rootOffset = 0, dataOffset = 0, totalBytes = 0;
    std::uint32_t clusters = 0;  // data clusters: numbers 2 .. clusters + 1
    int bits = 12;
};

bool powerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The BPB as DOS reads it, whatever the jump at the sector's start: the
// fields must agree with each other and with the room the disk gives.
std::optional<Layout> fromBpb(const std::uint8_t* s, std::string& why) {
    const std::uint32_t bytes = le16(s + 0x0B), perCluster = s[0x0D], reserved = le16(s + 0x0E), fats = s[0x10];
    const std::uint32_t rootEntries = le16(s + 0x11), media = s[0x15], fat16 = le16(s + 0x16);
    std::uint32_t total = le16(s + 0x13);
    if (total == 0) total = le32(s + 0x20);
    if (bytes < 128 || bytes > 4096 || !powerOfTwo(bytes) || !powerOfTwo(perCluster) || reserved == 0 || fats == 0 ||
        fats > 4 || media < 0xF0 || total == 0) {
        why = "no FAT file system (no usable BPB)";
        return std::nullopt;
    }
    Layout l;
    l.sectorBytes = bytes;
    l.clusterBytes = bytes * perCluster;
    const std::uint32_t fatSectors = fat16 ? fat16 : le32(s + 0x24);
    l.bits = fat16 ? 16 : 32;
    l.rootEntries = fat16 ? rootEntries : 0;
    l.rootCluster = fat16 ? 0 : le32(s + 0x2C);
    const std::uint64_t rootSectors = (std::uint64_t{l.rootEntries} * 32 + bytes - 1) / bytes;
    const std::uint64_t dataSector = reserved + std::uint64_t{fats} * fatSectors + rootSectors;
    if (fatSectors == 0 || dataSector >= total || (!fat16 && rootEntries != 0)) {
        why = "no FAT file system (the BPB's areas do not fit its size)";
        return std::nullopt;
    }
    l.fatOffset = std::uint64_t{reserved} * bytes;
    l.fatBytes = std::uint64_t{fatSectors} * bytes;
    l.rootOffset = l.fatOffset + fats * l.fatBytes;
    l.dataOffset = dataSector * bytes;
    l.totalBytes = std::uint64_t{total} * bytes;
    const std::uint64_t clusters = (total - dataSector) / perCluster;
    if (fat16) l.bits = clusters < 4085 ? 12 : 16;
    // What the FAT cannot number is not on the disk.
    const std::uint64_t numbered = l.fatBytes * 8 / l.bits;
    l.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>({clusters, numbered > 2 ? numbered - 2 : 0,
                                                                     std::uint64_t{l.bits == 12 ? 4084u : 0x0FFFFFF5u}}));
    if (l.clusters == 0 || (l.bits == 32 && (l.rootCluster < 2 || l.rootCluster >= l.clusters + 2))) {
        why = "no FAT file system (no clusters, or its root outside them)";
        return std::nullopt;
    }
    return l;
}

// Older 2HD disks: 1024-byte sectors, 1 reserved sector, 2 FATs of 2
// sectors, 192 root entries, 1 sector a cluster, 1232 sectors.
Layout twoHd() {
    Layout l;
    l.sectorBytes = l.clusterBytes = 1024;
    l.rootEntries = 192;
    l.fatOffset = 1024;
    l.fatBytes = 2048;
    l.rootOffset = 1024 + 2 * 2048;
    l.dataOffset = l.rootOffset + 192 * 32;
    l.totalBytes = 1232 * 1024;
    l.clusters = static_cast<std::uint32_t>((l.totalBytes - l.dataOffset) / 1024);
    l.bits = 12;
    return l;
}

struct Entry {
    VolumeEntry entry;
    std::uint32_t cluster = 0;
};

constexpr std::size_t kMostEntries = 65536;  // a directory longer than DOS makes is cut there

// The disk's areas and its FAT, shared by the volume and the files open on
// it, so that an open file never outlives what it reads.
class FatCore {
public:
    FatCore(std::shared_ptr<DiskLayout> disk, std::uint64_t start, Layout layout)
        : disk_(std::move(disk)), start_(start), l_(layout),
          fat_(static_cast<std::size_t>(std::min<std::uint64_t>(l_.fatBytes, (std::uint64_t{l_.clusters} + 2) * l_.bits / 8 + 2))),
          fatLoaded_((fat_.size() + l_.sectorBytes - 1) / l_.sectorBytes, false) {}

    const Layout& layout() const { return l_; }

    // The FAT's entry for `cluster`; 0 when it cannot be read.
    std::uint32_t fatEntry(std::uint32_t cluster) {
        const std::uint64_t at = l_.bits == 12 ? cluster + cluster / 2 : std::uint64_t{cluster} * (l_.bits / 8);
        std::uint8_t b[4] = {};
        const std::size_t n = l_.bits == 32 ? 4 : 2;
        for (std::size_t i = 0; i < n; ++i)
            if (!fatByte(at + i, b[i])) return 0;
        if (l_.bits == 12) {
            std::uint32_t v = le16(b);
            return cluster & 1 ? v >> 4 : v & 0xFFF;
        }
        return l_.bits == 16 ? le16(b) : le32(b) & 0x0FFFFFFF;
    }
    bool endOfChain(std::uint32_t value) const {
        return value >= (l_.bits == 12 ? 0xFF8u : l_.bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
    }
    bool isCluster(std::uint32_t value) const { return value >= 2 && value - 2 < l_.clusters; }
    bool readBytes(std::uint64_t offset, void* into, std::size_t count) {
        return offset <= l_.totalBytes && count <= l_.totalBytes - offset && disk_->read(start_ + offset, into, count);
    }
    std::uint64_t clusterOffset(std::uint32_t cluster) const {
        return l_.dataOffset + std::uint64_t{cluster - 2} * l_.clusterBytes;
    }

private:
    // The FAT is read a sector at a time, when first needed.
    bool fatByte(std::uint64_t at, std::uint8_t& out) {
        if (at >= fat_.size()) return false;
        std::size_t sector = static_cast<std::size_t>(at / l_.sectorBytes);
        if (!fatLoaded_[sector]) {
            std::uint64_t from = std::uint64_t{sector} * l_.sectorBytes;
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(l_.sectorBytes, fat_.size() - from));
            if (!readBytes(l_.fatOffset + from, fat_.data() + from, n)) return false;
            fatLoaded_[sector] = true;
        }
        out = fat_[static_cast<std::size_t>(at)];
        return true;
    }

    std::shared_ptr<DiskLayout> disk_;
    std::uint64_t start_;
    Layout l_;
    std::vector<std::uint8_t> fat_;
    std::vector<bool> fatLoaded_;
};

class FatFile final : public VolumeFile {
public:
    FatFile(std::shared_ptr<FatCore> core, std::uint32_t first, std::uint32_t size)
        : core_(std::move(core)), next_(first), size_(size) {}
    std::uint64_t size() const override { return size_; }
    long read(std::uint64_t offset, void* into, std::size_t count) override;

private:
    bool chainTo(std::size_t index);
    std::shared_ptr<FatCore> core_;
    std::vector<std::uint32_t> chain_;  // the clusters walked so far
    std::uint32_t next_;                // the cluster after them
    std::vector<bool> walked_;          // by cluster: a chain that comes back to one loops
    std::uint32_t size_;
    bool ended_ = false;
};

class FatVolume final : public Volume {
public:
    FatVolume(std::shared_ptr<DiskLayout> disk, std::uint64_t start, Layout layout, std::string described)
        : core_(std::make_shared<FatCore>(std::move(disk), start, layout)), l_(core_->layout()),
          described_(std::move(described)) {}

    std::optional<std::vector<VolumeEntry>> list(const std::vector<std::string>& directory) override {
        std::vector<std::uint32_t> path;
        const std::vector<Entry>* entries = resolveDirectory(directory, path);
        if (!entries) return std::nullopt;
        std::vector<VolumeEntry> out;
        out.reserve(entries->size());
        for (const Entry& e : *entries)
            if (!loops(e, path)) out.push_back(e.entry);
        return out;
    }

    std::unique_ptr<VolumeFile> open(const std::vector<std::string>& path) override {
        if (path.empty()) return nullptr;
        std::vector<std::uint32_t> ancestors;
        const std::vector<Entry>* entries =
            resolveDirectory(std::vector<std::string>(path.begin(), path.end() - 1), ancestors);
        if (!entries) return nullptr;
        for (const Entry& e : *entries)
            if (e.entry.name == path.back())
                return e.entry.isDirectory() ? nullptr : std::make_unique<FatFile>(core_, e.cluster, e.entry.size);
        return nullptr;
    }

    std::string describe() const override {
        return std::string(l_.bits == 12 ? "FAT12 " : l_.bits == 16 ? "FAT16 " : "FAT32 ") + described_;
    }

private:
    // The root is cluster 0 here on FAT12 and FAT16, its own cluster on FAT32.
    std::uint32_t rootKey() const { return l_.bits == 32 ? l_.rootCluster : 0; }

    // A subdirectory entry that leads back to the directory itself or to one
    // above it is a loop on a damaged disk, and one that leads to a directory
    // another entry already leads to is a cross-link (whose copies multiply at
    // each level): both are left out, never followed.
    bool loops(const Entry& e, const std::vector<std::uint32_t>& path) {
        if (!e.entry.isDirectory()) return false;
        std::uint32_t key = e.cluster == 0 ? rootKey() : e.cluster;
        if (key == rootKey() || std::find(path.begin(), path.end(), key) != path.end()) return true;
        auto [owner, first] = owners_.try_emplace(key, path.back(), e.entry.name);
        return !first && (owner->second.first != path.back() || owner->second.second != e.entry.name);
    }

    const std::vector<Entry>* resolveDirectory(const std::vector<std::string>& directory,
                                               std::vector<std::uint32_t>& path) {
        std::uint32_t key = rootKey();
        path.assign(1, key);
        const std::vector<Entry>* entries = readDirectory(key);
        for (const std::string& name : directory) {
            if (!entries) return nullptr;
            const Entry* found = nullptr;
            for (const Entry& e : *entries)
                if (e.entry.name == name) {
                    found = &e;
                    break;
                }
            if (!found || !found->entry.isDirectory() || loops(*found, path)) return nullptr;
            key = found->cluster;
            path.push_back(key);
            entries = readDirectory(key);
        }
        return entries;
    }

    // The directory's entries, read once: the disk never changes under us.
    const std::vector<Entry>* readDirectory(std::uint32_t key) {
        auto kept = directories_.find(key);
        if (kept != directories_.end()) return kept->second ? &*kept->second : nullptr;
        std::optional<std::vector<Entry>>& slot = directories_[key];
        std::vector<std::uint8_t> bytes;
        if (l_.bits != 32 && key == 0) {
            bytes.resize(std::size_t{l_.rootEntries} * 32);
            if (!core_->readBytes(l_.rootOffset, bytes.data(), bytes.size())) return nullptr;
            slot = parse(bytes, bytes.size());
            return &*slot;
        }
        if (!core_->isCluster(key)) return nullptr;
        std::vector<std::uint8_t> cluster(l_.clusterBytes);
        std::vector<bool> walked(std::size_t{l_.clusters} + 2);
        for (std::uint32_t at = key; bytes.size() < kMostEntries * 32;) {
            if (walked[at]) return nullptr;  // a chain that loops
            walked[at] = true;
            if (!core_->readBytes(core_->clusterOffset(at), cluster.data(), cluster.size())) return nullptr;
            bytes.insert(bytes.end(), cluster.begin(), cluster.end());
            // An end-of-directory entry ends the reading: what follows is never looked at.
            if (endsDirectory(cluster)) break;
            std::uint32_t next = core_->fatEntry(at);
            if (core_->endOfChain(next)) break;
            if (!core_->isCluster(next)) return nullptr;  // a chain that leaves the disk
            at = next;
        }
        slot = parse(bytes, std::min(bytes.size(), kMostEntries * 32));
        return &*slot;
    }

    static bool endsDirectory(const std::vector<std::uint8_t>& cluster) {
        for (std::size_t i = 0; i < cluster.size(); i += 32)
            if (cluster[i] == 0) return true;
        return false;
    }

    std::vector<Entry> parse(const std::vector<std::uint8_t>& bytes, std::size_t length) const {
        std::vector<Entry> out;
        for (std::size_t i = 0; i + 32 <= length; i += 32) {
            const std::uint8_t* d = bytes.data() + i;
            if (d[0] == 0x00) break;
            const std::uint8_t attributes = d[11];
            // Deleted entries, "." and "..", long-name pieces and volume labels.
            if (d[0] == 0xE5 || d[0] == '.' || (attributes & 0x08)) continue;
            Entry e;
            std::string base(reinterpret_cast<const char*>(d), 8), ext(reinterpret_cast<const char*>(d + 8), 3);
            if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);  // E5h stored as 05h: a Shift-JIS lead byte
            base.erase(base.find_last_not_of(' ') + 1);
            ext.erase(ext.find_last_not_of(' ') + 1);
            if (base.empty()) continue;  // a blank name: damage, no name to find it by
            e.entry.name = ext.empty() ? base : base + "." + ext;
            e.entry.attributes = attributes;
            e.entry.time = le16(d + 0x16);
            e.entry.date = le16(d + 0x18);
            e.entry.size = le32(d + 0x1C);
            e.cluster = le16(d + 0x1A) | (l_.bits == 32 ? std::uint32_t{le16(d + 0x14)} << 16 : 0);
            if (e.entry.isDirectory()) e.entry.size = 0;
            out.push_back(std::move(e));
        }
        return out;
    }

    std::shared_ptr<FatCore> core_;
    const Layout& l_;
    std::string described_;
    std::map<std::uint32_t, std::optional<std::vector<Entry>>> directories_;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> owners_;  // a directory's one entry
};

bool FatFile::chainTo(std::size_t index) {
    while (chain_.size() <= index) {
        if (ended_ || !core_->isCluster(next_)) return false;
        if (walked_.empty()) walked_.resize(std::size_t{core_->layout().clusters} + 2);
        if (walked_[next_]) return false;
        walked_[next_] = true;
        chain_.push_back(next_);
        std::uint32_t after = core_->fatEntry(next_);
        if (core_->endOfChain(after))
            ended_ = true;
        else
            next_ = after;
    }
    return true;
}

long FatFile::read(std::uint64_t offset, void* into, std::size_t count) {
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    const std::uint32_t clusterBytes = core_->layout().clusterBytes;
    auto* out = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        std::size_t index = static_cast<std::size_t>(at / clusterBytes);
        std::uint32_t within = static_cast<std::uint32_t>(at % clusterBytes);
        if (!chainTo(index)) return -1;
        // Clusters that follow each other on the disk are read in one go.
        std::size_t run = 1;
        std::size_t want = count - done;
        while (std::uint64_t{run} * clusterBytes - within < want && chainTo(index + run) &&
               chain_[index + run] == chain_[index] + run)
            ++run;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, std::uint64_t{run} * clusterBytes - within));
        if (!core_->readBytes(core_->clusterOffset(chain_[index]) + within, out + done, n)) return -1;
        done += n;
    }
    return static_cast<long>(done);
}

}  // namespace

std::unique_ptr<Volume> mountFat(std::shared_ptr<DiskLayout> disk, std::uint64_t start, std::uint64_t end,
                                 std::string describedAs, std::string& why) {
    end = std::min(end, disk->size());
    std::uint8_t boot[64];
    if (start >= end || end - start < 512 || !disk->read(start, boot, sizeof boot)) {
        why = "no FAT file system (the area is too small)";
        return nullptr;
    }
    std::optional<Layout> layout = fromBpb(boot, why);
    if (!layout) {
        std::uint8_t media[3];
        const DiskLayout::Geometry& g = disk->geometry();
        if (start == 0 && g.sectorBytes == 1024 && disk->size() >= 1232 * 1024 && disk->read(1024, media, 3) &&
            media[0] == 0xFE && media[1] == 0xFF && media[2] == 0xFF)
            layout = twoHd();
        else
            return nullptr;
    }
    if (layout->totalBytes > end - start) {
        why = "the FAT file system is larger than its disk (" + std::to_string(layout->totalBytes) + " bytes, " +
              std::to_string(end - start) + " held)";
        return nullptr;
    }
    return std::make_unique<FatVolume>(std::move(disk), start, *layout, std::move(describedAs));
}

}  // namespace pc98::disks
