#include "host/drives/archive_volume.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <map>
#include <unordered_map>
#include <vector>

#include "host/drives/libarchive.h"
#include "machine/dos_names.h"
#include "machine/host_folder.h"
#include "text/utf8.h"

namespace host {

namespace {

// Up to `count` bytes at `offset`, fewer only at the end; -1 when the host fails.
long readSome(pc98::ImageSource& source, std::uint64_t offset, void* into, std::size_t count) {
    if (offset >= source.size()) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, source.size() - offset));
    return source.readAt(offset, into, count) ? static_cast<long>(count) : -1;
}

// libarchive gives names in the thread's locale: UTF-8 while it reads, so
// that Unicode names come whole and CP932 ones (converted from their header
// charset) come back to the same bytes here.
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = [] {
            locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
            return l ? l : ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        }();
        if (utf8) previous_ = ::uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_) ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// One pass of libarchive over the source, from `base` on.
class Reader {
public:
    Reader(const Libarchive& la, pc98::ImageSource& source, std::uint64_t base) : la_(la), source_(source), base_(base) {}
    ~Reader() {
        if (archive_) la_.archive_read_free(archive_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // False, and why, when libarchive takes it for none of the formats.
    bool open(std::string& why) {
        archive_ = la_.archive_read_new();
        if (!archive_) {
            why = "out of memory";
            return false;
        }
        la_.archive_read_support_format_lha(archive_);
        la_.archive_read_support_format_zip(archive_);
        la_.archive_read_support_format_7zip(archive_);
        la_.archive_read_support_format_iso9660(archive_);
        la_.archive_read_set_options(archive_, "lha:hdrcharset=CP932,zip:hdrcharset=CP932");
        la_.archive_read_set_callback_data(archive_, this);
        la_.archive_read_set_read_callback(archive_, &Reader::readCallback);
        la_.archive_read_set_skip_callback(archive_, &Reader::skipCallback);
        la_.archive_read_set_seek_callback(archive_, &Reader::seekCallback);
        if (la_.archive_read_open1(archive_) != ARCHIVE_OK) {
            why = error();
            return false;
        }
        return true;
    }
    // ARCHIVE_OK (warnings too), ARCHIVE_EOF, or a failure.
    int next(archive_entry*& entry) {
        const int result = la_.archive_read_next_header(archive_, &entry);
        return result == ARCHIVE_WARN ? ARCHIVE_OK : result;
    }
    long data(void* into, std::size_t count) {
        const la_ssize_t got = la_.archive_read_data(archive_, into, count);
        return got < 0 ? -1 : static_cast<long>(got);
    }
    std::int64_t headerPosition() { return la_.archive_read_header_position(archive_); }
    int format() { return la_.archive_format(archive_); }
    std::string error() {
        const char* text = la_.archive_error_string(archive_);
        return text && *text ? text : "damaged or cut short";
    }

private:
    static la_ssize_t readCallback(struct archive*, void* self, const void** buffer) {
        auto& r = *static_cast<Reader*>(self);
        const long got = readSome(r.source_, r.base_ + r.position_, r.buffer_, sizeof r.buffer_);
        if (got < 0) return -1;
        r.position_ += static_cast<std::uint64_t>(got);
        *buffer = r.buffer_;
        return got;
    }
    std::uint64_t length() const { return source_.size() > base_ ? source_.size() - base_ : 0; }
    static la_int64_t skipCallback(struct archive*, void* self, la_int64_t request) {
        auto& r = *static_cast<Reader*>(self);
        if (request <= 0) return 0;
        const std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(request),
                                                           r.length() - std::min(r.position_, r.length()));
        r.position_ += step;
        return static_cast<la_int64_t>(step);
    }
    static la_int64_t seekCallback(struct archive*, void* self, la_int64_t offset, int whence) {
        auto& r = *static_cast<Reader*>(self);
        const std::int64_t from = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? static_cast<std::int64_t>(r.position_)
                                                       : static_cast<std::int64_t>(r.length());
        const std::int64_t to = from + offset;
        if (to < 0 || (offset > 0 && to < from)) return ARCHIVE_FATAL;
        r.position_ = static_cast<std::uint64_t>(to);
        return to;
    }

    const Libarchive& la_;
    pc98::ImageSource& source_;
    std::uint64_t base_;
    std::uint64_t position_ = 0;
    struct archive* archive_ = nullptr;
    unsigned char buffer_[65536];
};

struct Member {
    std::size_t index = 0;            // its place among the archive's headers
    std::int64_t headerOffset = 0;    // where its header starts
    std::uint64_t size = 0;
};

// A directory of the tree, or a member.
struct Node {
    bool directory = false;
    std::size_t member = 0;
    std::time_t modified = 0;
    std::map<std::string, std::size_t> byStoredName;   // children by the name the archive gives
    std::unordered_map<std::string, std::size_t> byDosName;
    std::vector<pc98::VolumeEntry> entries;
};

bool isIsoFormat(int format) { return (format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660; }
bool isLhaFormat(int format) { return (format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA; }

std::string kindName(int format) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_LHA: return "LZH archive";
    case ARCHIVE_FORMAT_ZIP: return "ZIP archive";
    case ARCHIVE_FORMAT_7ZIP: return "7z archive";
    case ARCHIVE_FORMAT_ISO9660: return "ISO 9660 image";
    default: return "archive";
    }
}

// A path's components as the archive stores them; "." and empty ones go,
// and a path that climbs with ".." is no member of the tree.
bool splitPath(const std::string& path, bool iso, std::vector<std::string>& components) {
    components.clear();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return false;
        if (iso) {
            // ISO 9660's version and the dot of a name without an extension.
            std::size_t semicolon = component.rfind(';');
            if (semicolon != std::string::npos && semicolon + 1 < component.size() &&
                component.find_first_not_of("0123456789", semicolon + 1) == std::string::npos) {
                component.erase(semicolon);
            }
            if (component.size() > 1 && component.back() == '.') component.pop_back();
            if (component.empty()) continue;
        }
        components.push_back(std::move(component));
    }
    return !components.empty();
}


// The pass a member's reading left behind, with the index of the header it
// gives next: a later member of the same archive goes on from there, so
// that members opened in the archive's order cost one pass in all (and a
// solid 7z is not decompressed again from its start for each).
struct SparePass {
    std::unique_ptr<Reader> reader;
    std::size_t next = 0;
};

// A member as it is read: one pass of libarchive held at the member's data.
class MemberFile final : public pc98::VolumeFile {
public:
    MemberFile(const Libarchive& la, std::shared_ptr<pc98::ImageSource> source, const Member& member, bool fromHeader,
               std::shared_ptr<SparePass> spare)
        : source_(std::move(source)), la_(la), member_(member), fromHeader_(fromHeader), spare_(std::move(spare)) {}
    ~MemberFile() override {
        if (reader_ && !failed_ && !fromHeader_) {
            spare_->reader = std::move(reader_);
            spare_->next = member_.index + 1;
        }
    }
    std::uint64_t size() const override { return member_.size; }
    long read(std::uint64_t offset, void* into, std::size_t count) override {
        Utf8Names names;
        if (failed_) return -1;
        // A member is as long as its header says, whatever its data gives.
        if (offset >= member_.size) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, member_.size - offset));
        if (!reader_ || offset < position_) {
            if (!start()) return fail();
        }
        // Forward to the offset asked for: DOS reads go forward, so this
        // only runs after a seek that DOS has no call for here.
        unsigned char scratch[4096];
        while (position_ < offset) {
            const long got = reader_->data(scratch, static_cast<std::size_t>(
                                                       std::min<std::uint64_t>(sizeof scratch, offset - position_)));
            if (got < 0) return fail();
            if (got == 0) return 0;
            position_ += static_cast<std::uint64_t>(got);
        }
        std::size_t total = 0;
        while (total < count) {
            const long got = reader_->data(static_cast<char*>(into) + total, count - total);
            if (got < 0) return total ? static_cast<long>(total) : fail();
            if (got == 0) break;
            total += static_cast<std::size_t>(got);
        }
        position_ += total;
        // A member that ends before its stated size is cut.
        if (total < count && position_ < member_.size) return total ? static_cast<long>(total) : fail();
        return static_cast<long>(total);
    }

private:
    long fail() {
        failed_ = true;
        reader_.reset();
        return -1;
    }
    bool start() {
        position_ = 0;
        std::size_t next = 0;
        if (!fromHeader_ && spare_->reader && spare_->next <= member_.index) {
            reader_ = std::move(spare_->reader);
            next = spare_->next;
        } else {
            reader_ = std::make_unique<Reader>(la_, *source_,
                                               fromHeader_ ? static_cast<std::uint64_t>(member_.headerOffset) : 0);
            std::string why;
            if (!reader_->open(why)) return false;
        }
        archive_entry* entry = nullptr;
        const std::size_t target = fromHeader_ ? 0 : member_.index;
        for (; next <= target; ++next) {
            if (reader_->next(entry) != ARCHIVE_OK) return false;
        }
        return true;
    }

    std::shared_ptr<pc98::ImageSource> source_;  // first: the passes read it until they end
    const Libarchive& la_;
    Member member_;
    bool fromHeader_;
    std::shared_ptr<SparePass> spare_;
    std::unique_ptr<Reader> reader_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

class ArchiveVolume final : public pc98::Volume {
public:
    ArchiveVolume(const Libarchive& la, std::shared_ptr<pc98::ImageSource> source, std::string description, bool lha)
        : la_(la), source_(std::move(source)), description_(std::move(description)), lha_(lha) {
        nodes_.emplace_back();
        nodes_[0].directory = true;
    }

    // Adds a member (or a directory entry) at its stored path.
    void add(const std::vector<std::string>& path, bool directory, std::time_t modified, const Member& member) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const bool last = i + 1 == path.size();
            auto found = nodes_[at].byStoredName.find(path[i]);
            if (found != nodes_[at].byStoredName.end()) {
                Node& existing = nodes_[found->second];
                if (!existing.directory) return;  // a file's name taken again, or used as a directory
                if (last && directory && modified) existing.modified = modified;
                if (last && !directory) return;
                at = found->second;
                continue;
            }
            Node node;
            node.directory = !last || directory;
            node.modified = last ? modified : 0;
            if (last && !directory) {
                node.member = members_.size();
                members_.push_back(member);
            }
            nodes_.push_back(std::move(node));
            nodes_[at].byStoredName.emplace(path[i], nodes_.size() - 1);
            at = nodes_.size() - 1;
        }
    }

    // Gives each directory's entries their DOS names, as a host folder's.
    void nameEntries() {
        for (Node& directory : nodes_) {
            if (!directory.directory) continue;
            std::vector<std::string> stored;
            std::vector<std::size_t> children;
            for (const auto& [storedName, child] : directory.byStoredName) {
                stored.push_back(storedName);
                children.push_back(child);
            }
            std::vector<pc98::DosEntry> dos = pc98::dosDirectory(stored);
            for (std::size_t i = 0; i < dos.size(); ++i) {
                const Node& child = nodes_[children[i]];
                pc98::VolumeEntry entry;
                entry.name = dos[i].dos;
                entry.attributes = child.directory ? pc98::VolumeEntry::kDirectory : pc98::VolumeEntry::kArchive;
                if (!child.directory) {
                    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(members_[child.member].size,
                                                                                    UINT32_MAX));
                }
                if (child.modified > 0) pc98::setDosTime(entry, child.modified);
                if (dos[i].alias) entry.shown = text::isUtf8(dos[i].host) ? dos[i].host : pc98::dosToDisplay(dos[i].host);
                directory.byDosName.emplace(entry.name, children[i]);
                directory.entries.push_back(std::move(entry));
            }
        }
    }

    std::optional<std::vector<pc98::VolumeEntry>> list(const std::vector<std::string>& directory) override {
        const Node* node = find(directory);
        if (!node || !node->directory) return std::nullopt;
        return node->entries;
    }
    std::unique_ptr<pc98::VolumeFile> open(const std::vector<std::string>& path) override {
        const Node* node = find(path);
        if (!node || node->directory) return nullptr;
        return std::make_unique<MemberFile>(la_, source_, members_[node->member], lha_, spare_);
    }
    std::string describe() const override { return description_; }

private:
    const Node* find(const std::vector<std::string>& path) const {
        std::size_t at = 0;
        for (const std::string& component : path) {
            if (!nodes_[at].directory) return nullptr;
            auto found = nodes_[at].byDosName.find(component);
            if (found == nodes_[at].byDosName.end()) return nullptr;
            at = found->second;
        }
        return &nodes_[at];
    }

    const Libarchive& la_;
    std::shared_ptr<pc98::ImageSource> source_;
    std::string description_;
    bool lha_;  // a member's pass starts at its own header
    std::vector<Node> nodes_;
    std::vector<Member> members_;
    std::shared_ptr<SparePass> spare_ = std::make_shared<SparePass>();
};

}  // namespace

ArchiveMount mountArchive(std::shared_ptr<pc98::ImageSource> source, const std::string& shownName) {
    ArchiveMount mount;
    std::string why;
    const Libarchive* la = loadLibarchive(why);
    if (!la) {
        mount.error = "cannot read archives: " + why;
        return mount;
    }
    Utf8Names names;
    Reader reader(*la, *source, 0);
    if (!reader.open(why)) return mount;  // no archive of a kind libarchive knows
    mount.recognised = true;
    archive_entry* entry = nullptr;
    int result = reader.next(entry);
    if (result != ARCHIVE_OK && result != ARCHIVE_EOF) {
        mount.error = reader.error();
        return mount;
    }
    const int format = reader.format();
    auto volume = std::make_unique<ArchiveVolume>(*la, std::move(source), kindName(format) + " " + shownName,
                                                  isLhaFormat(format));
    std::vector<std::string> path;
    for (std::size_t index = 0; result == ARCHIVE_OK; ++index) {
        const char* name = la->archive_entry_pathname(entry);
        const auto type = la->archive_entry_filetype(entry);
        if (name && (type == AE_IFREG || type == AE_IFDIR) && splitPath(name, isIsoFormat(format), path)) {
            Member member;
            member.index = index;
            member.headerOffset = reader.headerPosition();
            const la_int64_t size = la->archive_entry_size_is_set(entry) ? la->archive_entry_size(entry) : 0;
            member.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
            volume->add(path, type == AE_IFDIR, la->archive_entry_mtime(entry), member);
        }
        // The next header: a member's data is skipped, never decompressed.
        result = reader.next(entry);
    }
    // Damage after the first header leaves the members before it readable;
    // what is cut reads as a fault.
    volume->nameEntries();
    mount.volume = std::move(volume);
    return mount;
}

}  // namespace host
