#include "host/drives/drive_list.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "host/base/sanitise.h"
#include "machine/dos_names.h"
#include "machine/drives.h"

namespace host {

namespace {

// Deeper than any DOS path can go: a host folder's link back up ends here.
constexpr std::size_t kMaxDepth = 32;

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string dosDate(const pc98::VolumeEntry& entry) {
    if (entry.date == 0) return std::string(16, ' ');
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980u + (entry.date >> 9), (entry.date >> 5) & 15u,
                  entry.date & 31u, entry.time >> 11, (entry.time >> 5) & 63u);
    return text;
}

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

class Lister {
public:
    Lister(pc98::Drives& drives, Encoding encoding, std::FILE* out) : drives_(drives), encoding_(encoding), out_(out) {}

    void drive(char letter, pc98::Volume& volume) {
        std::fprintf(out_, " Volume in drive %c is %s\n", letter, sanitiseUtf8(volume.describe()).c_str());
        Totals all;
        std::vector<std::string> path;
        directory(letter, volume, path, all);
        std::fprintf(out_, "\n     Total files listed:\n%10" PRIu64 " file(s) %14s bytes\n\n", all.files,
                     grouped(all.bytes).c_str());
    }

private:
    std::string shown(const std::string& dosName) const {
        return encoding_ == Encoding::ShiftJis ? sanitiseShiftJis(dosName) : sanitiseUtf8(pc98::dosToDisplay(dosName));
    }

    void directory(char letter, pc98::Volume& volume, std::vector<std::string>& path, Totals& all) {
        const pc98::Drives::Directory* listed = drives_.listing(volume, path);
        std::string where = std::string(1, letter) + ":\\";
        for (std::size_t i = 0; i < path.size(); ++i) where += (i ? "\\" : "") + shown(path[i]);
        std::fprintf(out_, "\n Directory of %s\n\n", where.c_str());
        if (!listed) {
            std::fprintf(out_, "Read error\n");
            return;
        }
        // The listing is copied: listing the subdirectories may drop it.
        const std::vector<pc98::VolumeEntry> entries = listed->entries;
        Totals here;
        for (const pc98::VolumeEntry& entry : entries) {
            std::string name = shown(entry.name);
            // A CP932 name's bytes are its width in half-width cells.
            const std::size_t width = entry.name.size();
            if (width < 12) name.append(12 - width, ' ');
            const std::string size = entry.isDirectory() ? "<DIR>      " : grouped(entry.size);
            std::fprintf(out_, "%s %14s  %s", name.c_str(), size.c_str(), dosDate(entry).c_str());
            if (!entry.shown.empty() && encoding_ == Encoding::Utf8) std::fprintf(out_, "  %s", sanitiseUtf8(entry.shown).c_str());
            std::fputc('\n', out_);
            if (!entry.isDirectory()) {
                ++here.files;
                here.bytes += entry.size;
            }
        }
        std::fprintf(out_, "%10" PRIu64 " file(s) %14s bytes\n", here.files, grouped(here.bytes).c_str());
        all.files += here.files;
        all.bytes += here.bytes;
        if (path.size() >= kMaxDepth) return;
        for (const pc98::VolumeEntry& entry : entries) {
            if (!entry.isDirectory()) continue;
            path.push_back(entry.name);
            directory(letter, volume, path, all);
            path.pop_back();
        }
    }

    pc98::Drives& drives_;
    Encoding encoding_;
    std::FILE* out_;
};

}  // namespace

int listDrives(pc98::Drives& drives, Encoding encoding, std::FILE* out) {
    Lister lister(drives, encoding, out);
    // The current directory only when nothing else is mounted: it is not
    // what a person asks about when they name a disk or an archive.
    const auto mounted = drives.mounted();
    for (const auto& [letter, volume] : mounted) {
        if (letter == 'A' && drives.currentDirectoryOnA() && mounted.size() > 1) continue;
        lister.drive(letter, *volume);
    }
    std::fflush(out);
    return 0;
}

}  // namespace host
