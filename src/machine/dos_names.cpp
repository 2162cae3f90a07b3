#include "machine/dos_names.h"


#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <numeric>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "text/cp932.h"
#include "text/shift_jis.h"
#include "text/utf8.h"

namespace pc98 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The CP932 form of one UTF-8 character: a half-width katakana byte or a
// double-byte character; ASCII comes back as itself.
std::optional<std::string> characterToDos(std::string_view character) {
    if (character.size() == 1) return std::string(character);
    char32_t c = 0;
    unsigned char dos[2];
    if (text::decodeUtf8(character, 0, c) == 0) return std::nullopt;
    const int length = text::cp932::encode(c, dos);
    if (length == 1 && dos[0] >= 0xA1 && dos[0] <= 0xDF) return std::string(1, static_cast<char>(dos[0]));
    if (length == 2) return std::string(reinterpret_cast<const char*>(dos), 2);
    return std::nullopt;
}

// One character of a DOS name in UTF-8, or nothing when it is no character.
std::optional<std::string> characterFromDos(std::string_view character) {
    if (character.size() == 1 && static_cast<std::uint8_t>(character[0]) < 0x80) return std::string(character);
    char32_t c = 0;
    const int length = text::cp932::decode(reinterpret_cast<const unsigned char*>(character.data()), character.size(), c);
    // A C1 control in the output would be a terminal's business, not a name's.
    if (length != static_cast<int>(character.size()) || (c >= 0x80 && c < 0xA0)) return std::nullopt;
    std::string utf8;
    text::appendUtf8(utf8, c);
    return utf8;
}

// A short name's characters: ASCII letters in upper case, spaces and dots
// left out, what DOS does not allow in a name as '_'.
void appendShortNameCharacter(std::string& out, const std::string& character) {
    if (character.size() != 1) {
        out += character;
        return;
    }
    const auto c = static_cast<std::uint8_t>(character[0]);
    if (c == ' ' || c == '.') return;
    if (c < 0x20 || c == 0x7F || std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(c)) != std::string_view::npos) {
        out += '_';
    } else if (c >= 'a' && c <= 'z') {
        out += static_cast<char>(c - ('a' - 'A'));
    } else {
        out += static_cast<char>(c);
    }
}

// The CP932 form of the leading characters of `text` that have one, at most
// `limit` bytes and never half a character.
std::string convertibleStart(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = text::decodeUtf8(text, i, c);
        if (length == 0) break;
        std::optional<std::string> character = characterToDos(text.substr(i, length));
        if (!character) break;
        std::string next = out;
        appendShortNameCharacter(next, *character);
        if (next.size() > limit) break;
        out = std::move(next);
        i += length;
    }
    return out;
}

// The short name of `host` with number `n`: "PHOTO~1.BMP".
std::string shortName(const std::string& host, unsigned n) {
    std::size_t dot = host.rfind('.');
    if (dot == 0) dot = std::string::npos;  // a leading dot starts no extension
    const std::string_view whole(host);
    const std::string_view base = whole.substr(0, dot);
    const std::string tail = "~" + std::to_string(n);
    std::string name = convertibleStart(base, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
    if (dot != std::string::npos) {
        std::string extension = convertibleStart(whole.substr(dot + 1), 3);
        if (!extension.empty()) name += "." + extension;
    }
    return name;
}

bool hasSeparatorCharacter(std::string_view dos) {
    for (std::size_t i = 0; i < dos.size(); i += dosCharacterLength(dos, i)) {
        if (dos[i] == '\\' || dos[i] == '/') return true;
    }
    return false;
}

std::vector<std::string> listNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

std::size_t dosCharacterLength(std::string_view name, std::size_t i) { return text::characterLength(name, i); }

std::string dosFolded(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t length = dosCharacterLength(out, i);
        if (length == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - ('a' - 'A'));
        i += length;
    }
    return out;
}

std::size_t dosLastSeparator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += dosCharacterLength(path, i)) {
        if (path[i] == '\\' || path[i] == '/') last = i;
    }
    return last;
}

std::string dosSlashes(std::string_view path) {
    std::string out(path);
    for (std::size_t i = 0; i < out.size(); i += dosCharacterLength(out, i)) {
        if (out[i] == '\\') out[i] = '/';
    }
    return out;
}

std::optional<std::string> utf8ToDos(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = text::decodeUtf8(utf8, i, c);
        if (length == 0) return std::nullopt;
        std::optional<std::string> character = characterToDos(utf8.substr(i, length));
        if (!character) return std::nullopt;
        out += *character;
        i += length;
    }
    return out;
}

std::optional<std::string> dosToUtf8(std::string_view dos) {
    std::string out;
    for (std::size_t i = 0; i < dos.size();) {
        std::size_t length = dosCharacterLength(dos, i);
        std::optional<std::string> character = characterFromDos(dos.substr(i, length));
        if (!character) return std::nullopt;
        out += *character;
        i += length;
    }
    return out;
}

std::string dosToDisplay(std::string_view dos) {
    std::string out;
    out.reserve(dos.size());
    for (std::size_t i = 0; i < dos.size();) {
        // ASCII is no lead byte and stands for itself: a run of it goes over
        // at once.
        std::size_t ascii = i;
        while (ascii < dos.size() && static_cast<std::uint8_t>(dos[ascii]) < 0x80) ++ascii;
        out.append(dos.substr(i, ascii - i));
        i = ascii;
        if (i == dos.size()) break;
        std::size_t length = dosCharacterLength(dos, i);
        std::optional<std::string> character = characterFromDos(dos.substr(i, length));
        out += character ? std::string_view(*character) : kReplacement;
        i += length;
    }
    return out;
}

std::vector<DosEntry> dosDirectory(const std::vector<std::string>& hostNames) {
    std::vector<DosEntry> entries;
    entries.reserve(hostNames.size());
    for (const std::string& name : hostNames) {
        if (name != "." && name != "..") entries.push_back({name, std::string(), false});
    }
    // Names are given out in host-name order, so that the same directory
    // gives the same names whatever order the host lists it in.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries[a].host < entries[b].host; });

    std::unordered_set<std::string> taken;
    std::vector<std::optional<std::string>> forms(entries.size());
    // Bytes that are no UTF-8 are the DOS name itself: Shift-JIS on disk.
    for (std::size_t i : order) {
        if (text::isUtf8(entries[i].host)) continue;
        entries[i].dos = entries[i].host;
        taken.insert(entries[i].dos);
    }
    // A CP932 form goes first to the name it converts back to (several
    // Unicode characters share some CP932 codes), then to the first in order.
    for (std::size_t i : order) {
        if (!text::isUtf8(entries[i].host)) continue;
        forms[i] = utf8ToDos(entries[i].host);
        if (forms[i] && hasSeparatorCharacter(*forms[i])) forms[i].reset();
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i : order) {
            if (!forms[i] || !entries[i].dos.empty() || !text::isUtf8(entries[i].host)) continue;
            if (pass == 0 && dosToUtf8(*forms[i]) != entries[i].host) continue;
            if (taken.insert(*forms[i]).second) entries[i].dos = *forms[i];
        }
    }
    std::unordered_set<std::string> folded;
    for (const DosEntry& entry : entries) {
        if (!entry.dos.empty()) folded.insert(dosFolded(entry.dos));
    }
    // A family (the names whose first short name is the same) goes on from
    // its next free number: the numbers below it are all taken already.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::size_t i : order) {
        DosEntry& entry = entries[i];
        if (!entry.dos.empty()) continue;
        unsigned& next = nextNumber.try_emplace(dosFolded(shortName(entry.host, 1)), 1u).first->second;
        for (unsigned n = next;; ++n) {
            std::string candidate = shortName(entry.host, n);
            if (folded.insert(dosFolded(candidate)).second) {
                entry.dos = std::move(candidate);
                entry.alias = true;
                next = n + 1;
                break;
            }
        }
    }
    return entries;
}

namespace {

// One host directory's DOS names, kept while the directory is unchanged (a
// shell-expanded command line names thousands of files in one folder), with
// an index by host name.
struct KeptListing {
    std::string directory;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool known = false;
    std::vector<DosEntry> entries;
    std::unordered_map<std::string, std::size_t> byHost;
};

const KeptListing& keptListing(const std::string& hostDirectory) {
    thread_local KeptListing cache;
    const std::string& directory = hostDirectory.empty() ? std::string(".") : hostDirectory;
    struct stat info {};
    const bool known = ::stat(directory.c_str(), &info) == 0;
    if (known && cache.known && directory == cache.directory && info.st_dev == cache.device &&
        info.st_ino == cache.inode && info.st_mtim.tv_sec == cache.modified.tv_sec &&
        info.st_mtim.tv_nsec == cache.modified.tv_nsec) {
        return cache;
    }
    std::vector<std::string> names = known ? listNames(directory) : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    cache.entries = dosDirectory(names);
    cache.byHost.clear();
    cache.byHost.reserve(cache.entries.size());
    for (std::size_t i = 0; i < cache.entries.size(); ++i) cache.byHost.emplace(cache.entries[i].host, i);
    cache.known = known;
    cache.directory = directory;
    cache.device = info.st_dev;
    cache.inode = info.st_ino;
    cache.modified = info.st_mtim;
    return cache;
}

}  // namespace

std::optional<std::string> dosArgument(std::string_view hostArgument) {
    const bool ascii = std::all_of(hostArgument.begin(), hostArgument.end(),
                                   [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
    if (ascii || !text::isUtf8(hostArgument)) return std::nullopt;
    if (std::optional<std::string> converted = utf8ToDos(hostArgument)) return converted;
    // An existing host path: each component without a CP932 form by the
    // short name its directory gives it.
    std::string dos;
    std::string hostDirectory;
    std::size_t start = 0;
    while (start <= hostArgument.size()) {
        std::size_t end = hostArgument.find('/', start);
        if (end == std::string_view::npos) end = hostArgument.size();
        const std::string component(hostArgument.substr(start, end - start));
        const bool last = end == hostArgument.size();
        std::optional<std::string> converted = utf8ToDos(component);
        if (!converted) {
            const KeptListing& kept = keptListing(hostDirectory);
            auto found = kept.byHost.find(component);
            if (found == kept.byHost.end()) return std::nullopt;
            converted = kept.entries[found->second].dos;
        }
        dos += *converted;
        hostDirectory += component;
        if (last) break;
        dos += '/';
        hostDirectory += '/';
        start = end + 1;
    }
    return dos;
}

}  // namespace pc98
