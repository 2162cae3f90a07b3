#include "machine/host_folder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/host_read.h"
#include "text/utf8.h"

namespace pc98 {

namespace {

constexpr std::size_t kKeptListings = 16;

std::vector<std::string> readNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}


// A host file read at offsets; its size as it was at the open.
class HostFile final : public VolumeFile {
public:
    HostFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~HostFile() override { ::close(fd_); }
    std::uint64_t size() const override { return size_; }
    long read(std::uint64_t offset, void* into, std::size_t count) override {
        if (offset >= size_) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
        return readHostAt(fd_, into, count, offset);
    }

private:
    int fd_;
    std::uint64_t size_;
};

std::uint64_t stampOf(const struct stat& info) {
    return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) +
           (static_cast<std::uint64_t>(info.st_ino) << 1);
}

}  // namespace

void setDosTime(VolumeEntry& entry, std::time_t when) {
    std::tm local{};
    if (!::localtime_r(&when, &local) || local.tm_year < 80) return;
    const int year = std::min(local.tm_year - 80, 127);
    entry.date = static_cast<std::uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    entry.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

namespace {

// The entry of host file `name` in the directory open as `directory` (or
// AT_FDCWD, `name` a path), symbolic links followed.
std::optional<VolumeEntry> entryAt(int directory, const std::string& name, const std::string& dosName) {
    struct stat info {};
    if (::fstatat(directory, name.c_str(), &info, 0) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
    VolumeEntry entry;
    entry.name = dosName;
    const std::size_t slash = name.rfind('/');
    const bool dotName = name.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0;
    entry.attributes = S_ISDIR(info.st_mode) ? VolumeEntry::kDirectory : VolumeEntry::kArchive;
    if (dotName) entry.attributes |= VolumeEntry::kHidden;
    if (S_ISREG(info.st_mode)) {
        entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size),
                                                                        UINT32_MAX));
    }
    setDosTime(entry, info.st_mtim.tv_sec);
    return entry;
}

}  // namespace

std::optional<VolumeEntry> hostEntry(const std::string& hostPath, const std::string& dosName) {
    return entryAt(AT_FDCWD, hostPath, dosName);
}

HostFolder::HostFolder(std::string root) : root_(root.empty() ? "." : std::move(root)) {}

std::string HostFolder::join(const std::string& directory, const std::string& name) const {
    if (directory.empty() || directory == ".") return root_ == "." ? name : join(root_, name);
    if (directory.back() == '/') return directory + name;
    return directory + '/' + name;
}

const HostFolder::Listing* HostFolder::listing(const std::string& hostDirectory, bool fresh) {
    const std::string& where = hostDirectory.empty() ? root_ : hostDirectory;
    bool settled = false;
    auto found = listings_.find(where);
    // The drive layer has just asked for this directory's stamp, in the same
    // DOS call: that look at the host stands for this one.
    if (!fresh && found != listings_.end() && justStamped_ == where && found->second.stamp == justStampedValue_) {
        justStamped_.clear();
        found->second.used = ++uses_;
        return &found->second;
    }
    justStamped_.clear();
    struct stat info {};
    if (::stat(where.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    const std::uint64_t stamp = stampOf(info);
    if (found != listings_.end() && found->second.stamp == stamp && !(fresh && !found->second.settled)) {
        found->second.used = ++uses_;
        return &found->second;
    }
    settled = info.st_mtim.tv_sec + 2 < std::time(nullptr);
    if (found == listings_.end() && listings_.size() >= kKeptListings) {
        listings_.erase(std::min_element(listings_.begin(), listings_.end(),
                                         [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    }
    Listing& kept = listings_[where];
    kept.entries = dosDirectory(readNames(where));
    kept.byDosName.clear();
    kept.byDosName.reserve(kept.entries.size());
    for (std::size_t i = 0; i < kept.entries.size(); ++i) kept.byDosName.emplace(kept.entries[i].dos, i);
    kept.stamp = stamp;
    kept.settled = settled;
    kept.used = ++uses_;
    return &kept;
}

// The host name in `hostDirectory` of a component: the host name spelled so,
// else the UTF-8 name whose CP932 form it is, else the entry given that DOS
// name.
std::optional<std::string> HostFolder::hostName(const std::string& hostDirectory, const std::string& component,
                                                bool spelledMissing) {
    if (component == "." || component == ".." || (!spelledMissing && exists(join(hostDirectory, component)))) {
        return component;
    }
    if (std::optional<std::string> utf8 = dosToUtf8(component);
        utf8 && *utf8 != component && exists(join(hostDirectory, *utf8)) && utf8ToDos(*utf8) == component) {
        return utf8;
    }
    // A directory changed within its clock's tick looks unchanged: a name
    // not in a listing that could miss it is looked for in a fresh one.
    for (bool fresh : {false, true}) {
        const Listing* kept = listing(hostDirectory, fresh);
        if (!kept) return std::nullopt;
        auto found = kept->byDosName.find(component);
        if (found != kept->byDosName.end()) return kept->entries[found->second].host;
        if (kept->settled) break;
    }
    return std::nullopt;
}

std::optional<std::string> HostFolder::hostPath(const std::vector<std::string>& path, bool spelledMissing) {
    std::string host;
    for (const std::string& component : path) host = host.empty() ? join("", component) : join(host, component);
    if (path.empty()) return root_;
    if (!spelledMissing && exists(host)) return host;
    // The directory as spelled: then only the last name is to be found.
    struct stat info {};
    std::string parent;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) parent = parent.empty() ? join("", path[i]) : join(parent, path[i]);
    if (path.size() > 1 && ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::optional<std::string> name = hostName(parent, path.back(), true);
        if (name) return join(parent, *name);
        return std::nullopt;
    }
    host.clear();
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string& component = path[i];
        std::optional<std::string> name = hostName(host, component, i + 1 == path.size());
        if (!name) return std::nullopt;
        host = join(host, *name);
    }
    return host;
}

std::optional<std::vector<VolumeEntry>> HostFolder::list(const std::vector<std::string>& directory) {
    std::optional<std::string> where = hostPath(directory);
    const Listing* kept = where ? listing(*where == root_ ? std::string() : *where, false) : nullptr;
    justStamped_.clear();
    if (!kept) return std::nullopt;
    std::vector<VolumeEntry> entries;
    entries.reserve(kept->entries.size());
    // Each entry looked at from its directory, not walked to from the root.
    const int directoryFd = ::open(where->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) return std::nullopt;
    for (const DosEntry& dos : kept->entries) {
        std::optional<VolumeEntry> entry = entryAt(directoryFd, dos.host, dos.dos);
        if (!entry) continue;
        if (dos.alias) entry->shown = text::isUtf8(dos.host) ? dos.host : dosToDisplay(dos.host);
        entries.push_back(std::move(*entry));
    }
    ::close(directoryFd);
    return entries;
}

std::optional<VolumeEntry> HostFolder::lookup(const std::vector<std::string>& directory, const std::string& name) {
    justStamped_.clear();
    std::vector<std::string> path = directory;
    path.push_back(name);
    std::string host;
    for (const std::string& component : path) host = host.empty() ? join("", component) : join(host, component);
    if (std::optional<VolumeEntry> entry = hostEntry(host, name)) return entry;
    // A UTF-8 host name by its CP932 form, in a directory spelled as given.
    std::string parent;
    for (const std::string& component : directory) parent = parent.empty() ? join("", component) : join(parent, component);
    if (std::optional<std::string> utf8 = dosToUtf8(name); utf8 && *utf8 != name && utf8ToDos(*utf8) == name) {
        const std::string candidate = join(parent, *utf8);
        if (exists(candidate)) return hostEntry(candidate, name);
    }
    return std::nullopt;
}

std::unique_ptr<VolumeFile> HostFolder::open(const std::vector<std::string>& path) {
    // Non-blocking, so that a FIFO in the file's place does not wait for a
    // writer; only ordinary files stay open, and those never block anyway.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // The path as spelled first: only a name that is not there is looked up.
    std::string spelled, parent;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i + 1 == path.size()) parent = spelled.empty() ? root_ : spelled;
        spelled = spelled.empty() ? join("", path[i]) : join(spelled, path[i]);
    }
    // A name the drive layer has just found in this directory's listing,
    // checked in the same call: its host name from the kept listing.
    if (!path.empty() && justStamped_ == parent) {
        auto kept = listings_.find(parent);
        if (kept != listings_.end() && kept->second.stamp == justStampedValue_) {
            auto named = kept->second.byDosName.find(path.back());
            if (named != kept->second.byDosName.end()) {
                spelled = join(parent == root_ ? std::string() : parent, kept->second.entries[named->second].host);
            }
        }
    }
    int fd = path.empty() ? -1 : ::open(spelled.c_str(), kFlags);
    if (fd < 0 && (path.empty() || errno == ENOENT)) {
        std::optional<std::string> host = hostPath(path, true);
        if (host) fd = ::open(host->c_str(), kFlags);
    }
    justStamped_.clear();
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<HostFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::string HostFolder::describe() const { return root_ == "." ? "the current directory" : "folder " + root_; }

std::uint64_t HostFolder::stamp(const std::vector<std::string>& directory, bool& settled) {
    settled = false;
    justStamped_.clear();
    std::string spelled;
    for (const std::string& component : directory) spelled = spelled.empty() ? join("", component) : join(spelled, component);
    struct stat info {};
    std::optional<std::string> where;
    if (!directory.empty() && ::stat(spelled.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        where = spelled;
    } else {
        where = directory.empty() ? std::optional<std::string>(root_) : hostPath(directory, true);
        if (!where || ::stat(where->c_str(), &info) != 0) return 1;
    }
    settled = info.st_mtim.tv_sec + 2 < std::time(nullptr);
    justStamped_ = *where == root_ ? root_ : *where;
    justStampedValue_ = stampOf(info);
    return justStampedValue_ + 2;
}

}  // namespace pc98
