#include "host/screen/snapshot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/sanitise.h"
#include "host/screen/png_encoder.h"

namespace host {

namespace {

std::string errorText(int error) { return std::strerror(error); }

bool writeAll(int fd, const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
        ssize_t wrote = ::write(fd, data, bytes);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// `png` as `name` in the folder `dirFd`: into a new file of a name of its own
// (O_EXCL, O_NOFOLLOW: a link planted there is never followed, a file there
// never reused), then renamed over `name`, which replaces a link of that name,
// not what it points to. On failure nothing is left behind.
std::string writeFileSafely(int dirFd, const std::string& name, const std::vector<std::uint8_t>& png) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = ::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errorText(errno);
    }
    if (fd < 0) return "no free temporary name";
    int error = 0;
    if (!writeAll(fd, png.data(), png.size())) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return errorText(error);
    }
    return {};
}

// A snapshot is encoded from the layers: the RGB and the text rows a
// frontend was given go as the frame comes in, not held while it waits.
Frame layersOnly(Frame frame) {
    frame.rgb = {};
    frame.textRows = {};
    return frame;
}

}  // namespace

std::string writePng(const Frame& frame, const std::filesystem::path& file) {
    std::vector<std::uint8_t> png;
    if (std::string why = encodePng(frame, png); !why.empty()) return file.string() + ": " + why;
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return file.string() + ": " + errorText(errno);
    std::string why = writeFileSafely(dirFd, file.filename().string(), png);
    ::close(dirFd);
    return why.empty() ? why : file.string() + ": " + why;
}

namespace {

// The workers a series starts at most: one a core but the guest's, as many
// as fit a batch's memory. A worker holds up to three screens (two queued,
// one it encodes) and its compressor and scratch: about 2 MiB at 640 x 480,
// beside the 6 MiB of the rest of the process, within 24 MiB.
constexpr int kMemoryBudgetMiB = 24, kProcessMiB = 6, kWorkerMiB = 2;

int defaultWorkers() {
    int cores = 0;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, (kMemoryBudgetMiB - kProcessMiB) / kWorkerMiB);
}

}  // namespace

SnapshotSeries::SnapshotSeries(std::filesystem::path directory, std::FILE* warnings, int workers)
    : directory_(std::move(directory)), warnings_(warnings), workerCount_(workers > 0 ? workers : defaultWorkers()) {}

SnapshotSeries::~SnapshotSeries() {
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
    if (folder_ >= 0) ::close(folder_);  // and its lock
}

std::string SnapshotSeries::create() {
    if (folder_ >= 0) return {};
    createError_ = openFolder();
    return createError_;
}

std::string SnapshotSeries::openFolder() {
    const std::string shown = directory_.string();
    auto why = [&](const std::string& what) { return shown + ": " + what; };
    // No trailing '/': it would make the open below follow a link.
    std::string path = shown;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::filesystem::path folder(path);
    std::error_code error;
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) return why(error.message());
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return why(errorText(errno));
    // Opened once: a folder moved, swapped or linked in its place later
    // changes nothing, and a link in its place now is refused.
    folder_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) {
        const int e = errno;
        struct stat status {};
        if (e == ELOOP || (e == ENOTDIR && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)))
            return why("a link, not a folder (give the folder itself)");
        if (e == ENOTDIR) return why("not a folder");
        return why(errorText(e));
    }
    if (std::string refused = takeFolder(); !refused.empty()) {
        ::close(folder_);
        folder_ = -1;
        return why(refused);
    }
    return {};
}

namespace {

// The entries of the series' own form in the folder: NNNN.png (four digits
// or more) and exit.png.
std::vector<std::string> seriesNames(int folder) {
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        const bool numbered = name.size() >= 8 && name.substr(name.size() - 4) == ".png" &&
                              name.find_first_not_of("0123456789") == name.size() - 4;
        if (numbered || name == "exit.png") names.emplace_back(name);
    }
    ::closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `name` in the folder could be a snapshot: a PNG of the screen's
// 640 x 400 or 640 x 480, or no file at all (a link, a folder), which only
// the entry goes with. A photo of the user's, 0001.png, is none.
bool couldBeASnapshot(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return true;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint8_t head[24];
    const bool whole = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    auto word = [&](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               head[at + 3];
    };
    static const std::uint8_t start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    return whole && std::memcmp(head, start, sizeof start) == 0 && word(16) == 640 &&
           (word(20) == 400 || word(20) == 480);
}

}  // namespace

// An earlier run's pictures would read as this run's (its numbered ones
// beyond this run's last, its exit.png if this run ends before its own):
// they go now, as the run takes the folder, so that at no moment, however
// the run ends, does the folder hold another run's series. A folder where a
// picture of such a name is not a screen's is somebody's own: refused, and
// nothing in it touched.
std::string SnapshotSeries::takeFolder() {
    // An advisory lock on the folder itself: no file of ours in it.
    if (::flock(folder_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return "another pixvu run is writing its snapshots there";
    const std::vector<std::string> earlier = seriesNames(folder_);
    for (const std::string& name : earlier) {
        if (!couldBeASnapshot(folder_, name))
            return "it holds " + name + ", which is no snapshot of pixvu's (give a new or empty folder)";
    }
    for (const std::string& name : earlier) ::unlinkat(folder_, name.c_str(), 0);  // a folder of the name stays
    return {};
}

// The folder is opened by the first picture when create() was not called:
// still on the guest's thread, before any worker starts.
void SnapshotSeries::openLate() {
    if (folder_ < 0 && createError_.empty()) create();
}

void SnapshotSeries::keyWait(Frame frame) {
    openLate();
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", ++count_);
    queue(layersOnly(std::move(frame)), name);
}

// The last picture is written by the caller, which would next wait for it
// in finish() anyway: no worker is started or woken for it.
void SnapshotSeries::exit(Frame frame) {
    openLate();
    write(Job{layersOnly(std::move(frame)), "exit.png"});
}

void SnapshotSeries::queue(Frame frame, std::string name) {
    // The first picture is written by the caller: a run of one or two
    // pictures then waits for no thread to start, and a long one loses one
    // picture's time.
    if (!firstWritten_) {
        firstWritten_ = true;
        write(Job{std::move(frame), std::move(name)});
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // One more worker when none waits for this job: a run of two pictures
    // starts no more than two.
    if (idle_ <= static_cast<int>(jobs_.size()) && static_cast<int>(workers_.size()) < workerCount_) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No threads to be had: the ones there are do the work.
        }
    }
    if (workers_.empty()) {  // none at all: each picture is written as it comes
        lock.unlock();
        write(Job{std::move(frame), std::move(name)});
        return;
    }
    const std::size_t capacity = 2 * static_cast<std::size_t>(workerCount_);
    changed_.wait(lock, [&] { return jobs_.size() < capacity; });
    jobs_.push_back(Job{std::move(frame), std::move(name)});
    changed_.notify_all();
}

void SnapshotSeries::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping, and nothing left
        writeNext(lock);
    }
}

void SnapshotSeries::writeNext(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    changed_.notify_all();
    lock.unlock();
    write(job);
    lock.lock();
    --busy_;
    changed_.notify_all();
}

void SnapshotSeries::write(const Job& job) {
    std::string why;
    std::vector<std::uint8_t> png;
    if (folder_ < 0) why = createError_;
    else if (why = encodePng(job.frame, png); why.empty()) why = writeFileSafely(folder_, job.name, png);
    if (why.empty()) return;
    why = (directory_ / job.name).string() + ": " + why;
    std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    if (warnings_) {
        std::fprintf(warnings_, "pixvu: snapshot not written: %s\n", sanitiseUtf8(why).c_str());
        std::fflush(warnings_);
    }
}

void SnapshotSeries::finish() {
    // The caller takes the jobs no worker has started on: at the end of a
    // run they are its last work, and waking a worker would only add a wait.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) writeNext(lock);
    changed_.wait(lock, [&] { return busy_ == 0; });
}

int SnapshotSeries::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

}  // namespace host
