#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/dos_names.h"
#include "machine/volume.h"

namespace pc98 {

// A host folder as a DOS volume. Its entries are named as dos_names.h says
// (a host name's CP932 form, its own bytes, or a ~N short name); ordinary
// files and directories only, a name starting with '.' hidden. A path's
// components may also be host names as spelled, and ".." goes up from the
// folder's own top, as a relative host path does.
class HostFolder final : public Volume {
public:
    explicit HostFolder(std::string root);  // "." for the current directory, "/" for the host's root

    std::optional<std::vector<VolumeEntry>> list(const std::vector<std::string>& directory) override;
    std::unique_ptr<VolumeFile> open(const std::vector<std::string>& path) override;
    std::optional<VolumeEntry> lookup(const std::vector<std::string>& directory, const std::string& name) override;
    std::string describe() const override;
    std::uint64_t stamp(const std::vector<std::string>& directory, bool& settled) override;

    // The host path of the entry at `path`, or nothing when there is none;
    // `spelledMissing`: the path as spelled is known not to be there.
    std::optional<std::string> hostPath(const std::vector<std::string>& path, bool spelledMissing = false);

private:
    // The DOS names of one host directory, each with its host name.
    struct Listing {
        std::vector<DosEntry> entries;
        std::unordered_map<std::string, std::size_t> byDosName;
        std::uint64_t stamp = 0;
        bool settled = false;
        std::uint64_t used = 0;
    };
    std::string join(const std::string& directory, const std::string& name) const;
    const Listing* listing(const std::string& hostDirectory, bool fresh);
    std::optional<std::string> hostName(const std::string& hostDirectory, const std::string& component,
                                        bool spelledMissing);

    std::string root_;
    std::unordered_map<std::string, Listing> listings_;
    std::uint64_t uses_ = 0;
    std::string justStamped_;  // the directory stamp() looked at last, and what it saw
    std::uint64_t justStampedValue_ = 0;
};

// A host time (seconds since 1970) as the entry's DOS date and time, in the
// local time zone; left 0 before 1980.
void setDosTime(VolumeEntry& entry, std::time_t when);

// Stat of a host path as a DOS entry: attributes, size, date and time; nothing
// when it is neither an ordinary file nor a directory.
std::optional<VolumeEntry> hostEntry(const std::string& hostPath, const std::string& dosName);

}  // namespace pc98
