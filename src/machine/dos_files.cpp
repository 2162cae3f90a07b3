#include "machine/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pc98 {

int DosFiles::open(const std::string& dosName, std::string* shownName) {
    std::optional<Drives::Place> place = drives_.locate(dosName);
    // Only ordinary files open: no directory, FIFO or device.
    if (!place || !place->entry || place->entry->isDirectory()) return -kFileNotFound;
    for (int h = kFirstHandle; h < kHandles; ++h) {
        if (handles_[h].file) continue;
        errno = 0;
        std::unique_ptr<VolumeFile> file = place->volume->open(place->path);
        // A host file the host will not let us read is denied, as DOS denies it.
        if (!file) return errno == EACCES ? -kAccessDenied : -kFileNotFound;
        handles_[h].left = file->size();
        handles_[h].position = 0;
        handles_[h].next = handles_[h].end = 0;
        handles_[h].file = std::move(file);
        if (shownName) *shownName = std::move(place->shown);
        return h;
    }
    return -kTooManyOpen;
}

// Up to `count` bytes of the file; fewer only at its end. SIZE_MAX when the
// medium fails before a byte is read.
std::size_t DosFiles::readFile(Handle& h, std::uint8_t* into, std::size_t count) {
    const long got = h.file->read(h.position, into, count);
    if (got < 0) return SIZE_MAX;
    h.position += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

long DosFiles::read(int handle, void* buffer, std::size_t count) {
    if (!valid(handle)) return -kBadHandle;
    if (failAfter_ >= 0) {
        if (static_cast<long>(count) > failAfter_) {
            count = static_cast<std::size_t>(failAfter_);
            failAfter_ = 0;
            if (count == 0) return -kReadFault;
        } else {
            failAfter_ -= static_cast<long>(count);
        }
    }
    Handle& h = handles_[handle];
    if (count > h.left) count = static_cast<std::size_t>(h.left);
    auto* out = static_cast<std::uint8_t*>(buffer);
    // What the buffer holds first, then a refill of it or the host straight.
    std::size_t total = 0;
    auto fromBuffer = [&](std::size_t wanted) {
        const std::size_t taken = std::min(wanted, h.end - h.next);
        if (taken > 0) std::memcpy(out + total, h.buffer.get() + h.next, taken);
        h.next += taken;
        total += taken;
    };
    fromBuffer(count);
    bool failed = false;
    if (total < count) {
        const std::size_t rest = count - total;
        if (rest < kBufferBytes) {
            if (!h.buffer) h.buffer.reset(new std::uint8_t[kBufferBytes]);  // not zeroed: filled before it is read
            const std::size_t wanted = std::min<std::uint64_t>(kBufferBytes, h.left - total);
            std::size_t got = readFile(h, h.buffer.get(), wanted);
            failed = got == SIZE_MAX;
            h.next = 0;
            h.end = failed ? 0 : got;
            fromBuffer(rest);
        } else {
            std::size_t got = readFile(h, out + total, rest);
            failed = got == SIZE_MAX;
            if (!failed) total += got;
        }
    }
    h.left -= total;
    return failed && total == 0 ? -kReadFault : static_cast<long>(total);
}

int DosFiles::close(int handle) {
    if (!valid(handle)) return -kBadHandle;
    handles_[handle] = {};
    return 0;
}

int DosFiles::openCount() const {
    int n = 0;
    for (const Handle& h : handles_) n += h.file != nullptr;
    return n;
}

void DosFiles::reset() {
    for (Handle& h : handles_) h = {};
    failAfter_ = -1;
}

DosFiles::~DosFiles() { reset(); }

}  // namespace pc98
