#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc98 {

// One directory entry as a DOS volume stores it.
struct VolumeEntry {
    // DOS name in CP932, "NAME.EXT" ("NAME" without extension), as stored
    // (upper case on FAT); a stored 05h first byte is E5h here.
    std::string name;
    std::uint8_t attributes = 0;  // 01h read-only, 02h hidden, 04h system, 10h directory, 20h archive
    std::uint32_t size = 0;
    std::uint16_t date = 0, time = 0;  // DOS packed date and time
    // The name as a person reads it (UTF-8) when `name` is a ~N alias for a
    // name the medium stores in Unicode with no CP932 form; empty otherwise.
    std::string shown;

    static constexpr std::uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10,
                                  kArchive = 0x20;
    bool isDirectory() const { return (attributes & kDirectory) != 0; }
};

// An open file on a volume. Reads never change the medium.
class VolumeFile {
public:
    virtual ~VolumeFile() = default;
    virtual std::uint64_t size() const = 0;
    // Bytes read at `offset` (short only at the end), or -1 when the medium is
    // damaged (a cluster chain that loops or leaves the disk, cut compressed
    // data): a DOS read fault.
    virtual long read(std::uint64_t offset, void* into, std::size_t count) = 0;
};

// A mounted medium: a host folder, one FAT partition of a disk image, an archive.
// Matching names without regard to case, wildcards and double-byte rules is
// done above the volume, once for every kind; a volume reports what it stores.
class Volume {
public:
    virtual ~Volume() = default;
    // The entries of the directory named by `directory` (path components from
    // the root, each exactly an entry's `name`; empty = root), "." and ".." and
    // volume labels and long-name entries and deleted entries left out; nullopt
    // when it is no directory or cannot be read (a directory that contains
    // itself is cut off, never followed forever).
    virtual std::optional<std::vector<VolumeEntry>> list(const std::vector<std::string>& directory) = 0;
    // Opens the file at `path` (components as above); nullptr when there is
    // none or it is a directory.
    virtual std::unique_ptr<VolumeFile> open(const std::vector<std::string>& path) = 0;
    // A quick look for the entry stored exactly as `name` in `directory`,
    // without listing it (a host folder asks the host for that one name);
    // nullopt when the volume cannot tell so: the caller lists the directory.
    virtual std::optional<VolumeEntry> lookup(const std::vector<std::string>& directory, const std::string& name) {
        (void)directory;
        (void)name;
        return std::nullopt;
    }
    // What it is, for --list and stderr lines, e.g. "FAT16 partition 2 of disk.hdi" (UTF-8).
    virtual std::string describe() const = 0;
    // For a medium that changes while the machine runs (a host folder): a
    // number that changes with the directory's entries, and `settled` false
    // while a change could still come within the same clock tick (a name
    // missing from a kept listing is then looked for in a fresh one). Images
    // and archives never change: the drive layer keeps their listings.
    virtual std::uint64_t stamp(const std::vector<std::string>& directory, bool& settled) {
        (void)directory;
        settled = true;
        return 0;
    }
};

}  // namespace pc98
