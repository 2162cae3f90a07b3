#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine/volume.h"

namespace pc98 {

// The DOS's drives A: to Z:, each a mounted volume or nothing. A: is the
// current drive; unless something is mounted on it, it is the host's current
// directory, with a path from the root ("\CG") meaning the host's root. Names
// are matched here, once for every kind of volume: a component is the entry
// stored under those bytes, else the first the same without regard to
// single-byte case (double-byte characters never fold).
class Drives {
public:
    Drives();

    void mount(char letter, std::shared_ptr<Volume> volume);
    void unmountAll();  // back to A: as the current directory
    Volume* volume(char letter) const;
    // Whether A: is the host's current directory, nothing being mounted on it.
    bool currentDirectoryOnA() const { return hostRoot_ != nullptr; }
    // The letters with a volume, in order, with it.
    std::vector<std::pair<char, Volume*>> mounted() const;

    // One directory's entries with an index by name, kept while its volume
    // says it is unchanged.
    struct Directory {
        std::vector<VolumeEntry> entries;
        // Each entry's folded name to the first entry of that folded name;
        // `nextFolded` chains the others in order.
        std::unordered_map<std::string, std::uint32_t> byFolded;
        std::vector<std::uint32_t> nextFolded;
        std::uint64_t stamp = 0;
        bool settled = true;
        std::uint64_t used = 0;

        static constexpr std::uint32_t kNone = UINT32_MAX;
        // The entries matching `name`: the exact one first when there is one.
        std::vector<const VolumeEntry*> named(const std::string& name) const;
    };

    // A DOS path taken apart: the volume, the stored names from its root, and
    // the path as a person reads it (UTF-8, a ~N alias as the name it stands for).
    struct Place {
        Volume* volume = nullptr;
        std::vector<std::string> path;
        std::string shown;
        std::optional<VolumeEntry> entry;  // what the last component is; unset for a drive's root
    };
    // The entry a DOS path names; nothing when a drive, a directory or the
    // entry is missing.
    std::optional<Place> locate(std::string_view dosPath);
    // The directory a DOS path names ("" or "A:" the current one), not listed.
    std::optional<Place> locateDirectory(std::string_view dosPath);
    // The listing of a directory on a volume, by stored names.
    const Directory* listing(Volume& volume, const std::vector<std::string>& path, bool fresh = false);
    // The same only when it is kept already (and still current): nullptr
    // when the directory has not been listed, so that one name is looked up
    // without listing a directory of thousands.
    const Directory* keptListing(Volume& volume, const std::vector<std::string>& path);

    void forgetListings() { listings_.clear(); }

private:
    struct Split {
        Volume* volume = nullptr;
        std::vector<std::string> components;  // as given, "." and ".." among them
        std::vector<std::string> separators;  // what followed each component
        std::string prefix;                   // the drive and a leading separator, as given
    };
    std::optional<Split> split(std::string_view dosPath) const;
    std::optional<Place> walk(const Split& split, bool lastIsDirectory);
    std::optional<VolumeEntry> find(Volume& volume, const std::vector<std::string>& directory,
                                    const std::string& name, bool exactTried);

    std::array<std::shared_ptr<Volume>, 26> volumes_{};
    std::shared_ptr<Volume> hostRoot_;  // the host's root, for paths from the root on the default A:
    std::unordered_map<std::string, Directory> listings_;
    std::uint64_t uses_ = 0;
};

}  // namespace pc98
