// A disk image chosen on the page, as the DOS's drives from A: on: the
// machine's own reader mounts it (archives need libarchive, which the page
// does not have), and the page is told which folders hold pictures, so that
// a click runs one of them.
#include <emscripten.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/sanitise.h"
#include "machine/disks/disk_image.h"
#include "machine/disks/image_source.h"
#include "machine/dos_names.h"
#include "machine/drives.h"
#include "machine/machine.h"

namespace {

// Deeper than any DOS path goes: a damaged tree's loop ends here.
constexpr std::size_t kMaxDepth = 32;

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Sanitised text holds no control character; the page is told of one anyway.
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "?";
            continue;
        }
        out += c;
    }
    out += '"';
}

bool isPictureName(const std::string& dosName) {
    const std::string folded = pc98::dosFolded(dosName);
    return folded.size() > 4 && folded.compare(folded.size() - 4, 4, ".BMP") == 0;
}

struct PictureFolder {
    std::string shown;    // "A:\CG" as a person reads it
    std::string pattern;  // what the viewer is given: "A:\CG\*.BMP", the names in UTF-8
    int pictures = 0;
};

// Every folder of the volume that holds a .BMP file, in the tree's order.
void findPictureFolders(pc98::Drives& drives, char letter, pc98::Volume& volume, std::vector<std::string>& path,
                        std::vector<PictureFolder>& found) {
    const pc98::Drives::Directory* listed = drives.listing(volume, path);
    if (!listed) return;
    const std::vector<pc98::VolumeEntry> entries = listed->entries;  // listing the subfolders may drop it
    int pictures = 0;
    for (const pc98::VolumeEntry& entry : entries)
        if (!entry.isDirectory() && isPictureName(entry.name)) ++pictures;
    if (pictures > 0) {
        std::string where = std::string(1, letter) + ":\\";
        for (std::size_t i = 0; i < path.size(); ++i) where += (i ? "\\" : "") + pc98::dosToDisplay(path[i]);
        const std::string shown = host::sanitiseUtf8(where);
        found.push_back({shown, shown + (path.empty() ? "" : "\\") + "*.BMP", pictures});
    }
    if (path.size() >= kMaxDepth) return;
    for (const pc98::VolumeEntry& entry : entries) {
        if (!entry.isDirectory()) continue;
        path.push_back(entry.name);
        findPictureFolders(drives, letter, volume, path, found);
        path.pop_back();
    }
}

std::string answer;  // the last call's, until the next

}  // namespace

extern "C" {

// Mounts the file the page wrote at `path` (`shownName` the person's name of
// it) as the drives from A: on, if it is a disk image. JSON:
//   {"kind":"none"}                      no disk image: an ordinary file
//   {"error":"NAME: why"}                a damaged image, nothing mounted
//   {"drives":[...],"folders":[{"shown":"A:\\CG","pattern":"A:\\CG\\*.BMP","pictures":3},...]}
EMSCRIPTEN_KEEPALIVE const char* pixvu_mount_medium(const char* path, const char* shownName) {
    const std::string shown = host::sanitiseUtf8(shownName);
    std::unique_ptr<pc98::ImageSource> source = pc98::openImageFile(path);
    pc98::DiskMount disk = source ? pc98::openDiskImage(std::move(source), shown) : pc98::DiskMount{};
    answer.clear();
    if (!disk.recognised) {
        answer = R"({"kind":"none"})";
        return answer.c_str();
    }
    std::string error = disk.error;
    if (error.empty() && disk.volumes.empty()) error = "no DOS partition on it";
    if (error.empty() && disk.volumes.size() > 26) error = "more partitions than drive letters";
    if (!error.empty()) {
        answer = R"({"error":)";
        appendJsonString(answer, shown + ": " + host::sanitiseUtf8(error));
        answer += '}';
        return answer.c_str();
    }

    pc98::Drives& drives = pc98::machine().drives;
    drives.unmountAll();
    std::vector<PictureFolder> folders;
    answer = R"({"drives":[)";
    for (std::size_t i = 0; i < disk.volumes.size(); ++i) {
        const char letter = static_cast<char>('A' + i);
        std::shared_ptr<pc98::Volume> volume(std::move(disk.volumes[i]));
        if (i) answer += ',';
        appendJsonString(answer, std::string(1, letter) + ": " + host::sanitiseUtf8(volume->describe()));
        drives.mount(letter, volume);
        std::vector<std::string> root;
        findPictureFolders(drives, letter, *volume, root, folders);
    }
    answer += R"(],"folders":[)";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i) answer += ',';
        answer += R"({"shown":)";
        appendJsonString(answer, folders[i].shown);
        answer += R"(,"pattern":)";
        appendJsonString(answer, folders[i].pattern);
        answer += R"(,"pictures":)" + std::to_string(folders[i].pictures) + '}';
    }
    answer += "]}";
    return answer.c_str();
}

// Back to A: as the page's folder of chosen files.
EMSCRIPTEN_KEEPALIVE void pixvu_unmount_medium() { pc98::machine().drives.unmountAll(); }

}  // extern "C"
