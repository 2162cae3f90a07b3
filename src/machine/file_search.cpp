#include "machine/file_search.h"

#include <algorithm>
#include <cstddef>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace pc98 {

namespace {

constexpr unsigned kHiddenAttribute = 0x02;
constexpr unsigned kDirectoryAttribute = 0x10;

// ASCII folding only: bytes from 80h up belong to multi-byte characters.
unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

bool equalsFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Bytes of the character at name[i]: a whole UTF-8 sequence when one starts
// there, so that '?' stands for one character of a host name; else one byte.
std::size_t characterLength(const std::string& name, std::size_t i) {
    auto c = static_cast<unsigned char>(name[i]);
    std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (c >= 0xF5) length = 1;
    if (i + length > name.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// '*' and '?' over the whole name; on a mismatch the last '*' takes one more
// character and the rest of the pattern is tried again.
bool matchWildcards(const std::string& pattern, const std::string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> starPattern;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() &&
                   fold(static_cast<unsigned char>(pattern[p])) == fold(static_cast<unsigned char>(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern) {
            starName += characterLength(name, starName);
            p = *starPattern;
            n = starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool hasDrivePrefix(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && fold(static_cast<unsigned char>(path[0])) >= 'A' &&
           fold(static_cast<unsigned char>(path[0])) <= 'Z';
}

bool existsAsGiven(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listDirectory(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + '/' + name;
}

// Walks the components, replacing each one that does not exist as spelled
// by the first entry (in byte order) that equals it without regard to case.
std::optional<std::string> resolveComponents(const std::string& path) {
    if (existsAsGiven(path)) return path;
    std::string result = path.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string exact = joinPath(result, component);
        if (component == "." || component == ".." || existsAsGiven(exact)) {
            result = exact;
            continue;
        }
        std::vector<std::string> entries = listDirectory(result.empty() ? "." : result);
        std::sort(entries.begin(), entries.end());
        auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
            return entry != "." && entry != ".." && equalsFolded(entry, component);
        });
        if (found == entries.end()) return std::nullopt;
        result = joinPath(result, *found);
    }
    if (path.back() == '/' && result.back() != '/') result += '/';
    return result;
}

bool hasWildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

bool isOrdinaryFile(const std::string& path, unsigned attributes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) || (S_ISDIR(info.st_mode) && (attributes & kDirectoryAttribute));
}

}  // namespace

// The names of a directory, listed again only when the directory changed:
// a shell-expanded command line asks for thousands of names in one folder.
const std::vector<std::string>& FileSearch::listing(const std::string& directory) {
    struct stat info {};
    bool known = ::stat(directory.c_str(), &info) == 0;
    if (known && directory == cachedDirectory_ && info.st_dev == cachedDevice_ && info.st_ino == cachedInode_ &&
        info.st_mtim.tv_sec == cachedModified_.tv_sec && info.st_mtim.tv_nsec == cachedModified_.tv_nsec) {
        return cachedNames_;
    }
    cachedNames_ = known ? listDirectory(directory) : std::vector<std::string>{};
    cachedDirectory_ = known ? directory : std::string();
    cachedDevice_ = info.st_dev;
    cachedInode_ = info.st_ino;
    cachedModified_ = info.st_mtim;
    return cachedNames_;
}

// The sorted entries of one directory that match, or nothing when the
// directory cannot be read.
std::vector<std::string> FileSearch::searchDirectory(const std::string& dosPath, unsigned attributes) {
    std::size_t split = dosPath.find_last_of("\\/");
    std::string directory;
    std::string pattern = dosPath;
    if (split != std::string::npos) {
        directory = split == 0 ? "/" : dosPath.substr(0, split);
        pattern = dosPath.substr(split + 1);
    }
    std::string hostDirectory = directory.empty() ? "." : resolveDosPath(directory);
    bool hiddenWanted = attributes & kHiddenAttribute;

    // A name without wildcards that exists as spelled is the one match.
    if (!pattern.empty() && !hasWildcards(pattern) && pattern != "." && pattern != ".." &&
        (pattern.front() != '.' || hiddenWanted) && isOrdinaryFile(joinPath(hostDirectory, pattern), attributes)) {
        return {pattern};
    }

    std::vector<std::string> matches;
    for (const std::string& name : listing(hostDirectory)) {
        if (name == "." || name == "..") continue;
        if (name.front() == '.' && !hiddenWanted) continue;  // hidden on Linux
        if (!matchesDosPattern(pattern, name)) continue;
        if (isOrdinaryFile(joinPath(hostDirectory, name), attributes)) matches.push_back(name);
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

bool FileSearch::findFirst(const std::string& dosPath, unsigned attributes) {
    reset();
    matches_ = searchDirectory(dosPath, attributes);
    // "A:" names the current directory unless something is literally spelled so.
    if (matches_.empty() && hasDrivePrefix(dosPath)) matches_ = searchDirectory(dosPath.substr(2), attributes);
    return findNext();
}

bool FileSearch::findNext() {
    if (next_ >= matches_.size()) return false;
    found_ = matches_[next_++];
    return true;
}

void FileSearch::reset() {
    matches_.clear();
    next_ = 0;
    found_.clear();
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
    if (matchWildcards(pattern, name)) return true;
    // "NAME.*" also takes a name with no extension at all, as "*.*" takes every name.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos) {
        return matchWildcards(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

std::string resolveDosPath(const std::string& dosPath) {
    std::string path = dosPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return path;
    if (auto resolved = resolveComponents(path)) return *resolved;
    if (hasDrivePrefix(path) && path.size() > 2) {
        if (auto resolved = resolveComponents(path.substr(2))) return *resolved;
    }
    return path;
}

}  // namespace pc98
