#include "machine/file_search.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sys/stat.h>

#include "machine/dos_names.h"
#include "text/utf8.h"

namespace pc98 {

namespace {

constexpr unsigned kHiddenAttribute = 0x02;
constexpr unsigned kDirectoryAttribute = 0x10;

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// True when the run of '?' at pattern[p] ends the name or the extension part.
bool questionsEndPart(std::string_view pattern, std::size_t p) {
    while (p < pattern.size() && pattern[p] == '?') ++p;
    return p == pattern.size() || pattern[p] == '.';
}

std::size_t skipQuestions(std::string_view pattern, std::size_t p) {
    while (p < pattern.size() && pattern[p] == '?') ++p;
    return p;
}

// '*' and '?' over the whole name, a character at a time, a double-byte
// character being one: '?' is one whole character, and as in DOS the '?'s
// that end the name or the extension part also match nothing there. Only
// single-byte letters fold. On a mismatch the last '*' takes one more
// character and the rest of the pattern is tried again.
bool matchWildcards(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> starPattern;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            if (name[n] == '.' && questionsEndPart(pattern, p)) {
                p = skipQuestions(pattern, p);
            } else {
                ++p;
                n += dosCharacterLength(name, n);
            }
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t patternLength = dosCharacterLength(pattern, p);
            const std::size_t nameLength = dosCharacterLength(name, n);
            const bool same = patternLength == nameLength &&
                              (patternLength == 1 ? fold(static_cast<unsigned char>(pattern[p])) ==
                                                        fold(static_cast<unsigned char>(name[n]))
                                                  : pattern.compare(p, 2, name.substr(n, 2)) == 0);
            if (same) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (!starPattern) return false;
        starName += dosCharacterLength(name, starName);
        p = *starPattern;
        n = starName;
    }
    while (p < pattern.size()) {
        if (pattern[p] == '*') ++p;
        else if (pattern[p] == '?' && questionsEndPart(pattern, p)) p = skipQuestions(pattern, p);
        else break;
    }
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

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + '/' + name;
}

// A name as a person knows it: a short name by the host's own spelling.
std::string displayedHostName(const std::string& host) { return text::isUtf8(host) ? host : dosToDisplay(host); }

// The entry of that DOS name: the same bytes, else the first (in byte order
// of the host names) that is the same without regard to single-byte case.
std::optional<DosEntry> findDosName(const std::vector<DosEntry>& entries, const std::string& dosName) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const DosEntry& entry) { return entry.dos == dosName; });
    if (found == entries.end()) {
        const std::string folded = dosFolded(dosName);
        found = std::find_if(entries.begin(), entries.end(), [&](const DosEntry& entry) {
            return entry.dos.size() == folded.size() && dosFolded(entry.dos) == folded;
        });
    }
    if (found == entries.end()) return std::nullopt;
    return *found;
}

// Walks the DOS path's components (split where a '\' or '/' is a character
// of its own), taking for each the host entry spelled so, else the UTF-8
// name of its CP932 form, else the entry of the directory whose DOS name it
// is: the same bytes first, then (first in byte order of the host names)
// the same without regard to single-byte case.
std::optional<ResolvedDosPath> resolveComponents(const std::string& path) {
    const std::string slashed = dosSlashes(path);
    if (existsAsGiven(slashed)) return ResolvedDosPath{slashed, dosToDisplay(path)};
    ResolvedDosPath resolved;
    resolved.host = slashed.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '\\' && path[end] != '/') end += dosCharacterLength(path, end);
        if (end > path.size()) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            if (end < path.size()) resolved.display += path[end];
            continue;
        }
        std::string exact = joinPath(resolved.host, component);
        std::string shown = dosToDisplay(component);
        if (component == "." || component == ".." || existsAsGiven(exact)) {
            resolved.host = exact;
        } else if (std::optional<std::string> utf8 = dosToUtf8(component);
                   utf8 && existsAsGiven(joinPath(resolved.host, *utf8)) && utf8ToDos(*utf8) == component) {
            resolved.host = joinPath(resolved.host, *utf8);
        } else {
            // A directory changed within its clock's tick looks unchanged:
            // a name not in the kept listing is looked for in a fresh one.
            std::optional<DosEntry> found = findDosName(dosListing(resolved.host), component);
            if (!found) found = findDosName(dosListing(resolved.host, true), component);
            if (!found) return std::nullopt;
            resolved.host = joinPath(resolved.host, found->host);
            if (found->alias) shown = displayedHostName(found->host);
        }
        resolved.display += shown;
        if (end < path.size()) resolved.display += path[end];
    }
    if (slashed.back() == '/' && resolved.host.back() != '/') resolved.host += '/';
    return resolved;
}

bool hasWildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

bool isOrdinaryFile(const std::string& path, unsigned attributes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) || (S_ISDIR(info.st_mode) && (attributes & kDirectoryAttribute));
}

}  // namespace

// The sorted entries of one directory that match, or nothing when the
// directory cannot be read.
std::vector<std::string> FileSearch::searchDirectory(const std::string& dosPath, unsigned attributes) {
    std::size_t split = dosLastSeparator(dosPath);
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
    for (const DosEntry& entry : dosListing(hostDirectory)) {
        if (entry.host.front() == '.' && !hiddenWanted) continue;  // hidden on Linux
        if (!matchesDosPattern(pattern, entry.dos)) continue;
        if (isOrdinaryFile(joinPath(hostDirectory, entry.host), attributes)) matches.push_back(entry.dos);
    }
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

ResolvedDosPath resolveDosPathForDisplay(const std::string& dosPath) {
    if (dosPath.empty()) return {};
    if (auto resolved = resolveComponents(dosPath)) return *resolved;
    if (hasDrivePrefix(dosPath) && dosPath.size() > 2) {
        if (auto resolved = resolveComponents(dosPath.substr(2))) {
            resolved->display.insert(0, dosPath, 0, 2);
            return *resolved;
        }
    }
    return {dosSlashes(dosPath), dosToDisplay(dosPath)};
}

std::string resolveDosPath(const std::string& dosPath) { return resolveDosPathForDisplay(dosPath).host; }

}  // namespace pc98
