#include "machine/drives.h"

#include <algorithm>

#include "machine/dos_names.h"
#include "machine/host_folder.h"

namespace pc98 {

namespace {

constexpr std::size_t kKeptListings = 32;

int driveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

std::string listingKey(const Volume& volume, const std::vector<std::string>& path) {
    const Volume* const address = &volume;  // its address, not its bytes: two volumes of one kind begin alike
    std::string key(reinterpret_cast<const char*>(&address), sizeof address);
    for (const std::string& component : path) key.append(1, '\0').append(component);
    return key;
}

}  // namespace

std::vector<const VolumeEntry*> Drives::Directory::named(const std::string& name) const {
    std::vector<const VolumeEntry*> found;
    auto first = byFolded.find(dosFolded(name));
    if (first == byFolded.end()) return found;
    for (std::uint32_t i = first->second; i != kNone; i = nextFolded[i]) {
        if (entries[i].name == name) found.insert(found.begin(), &entries[i]);
        else found.push_back(&entries[i]);
    }
    return found;
}

Drives::Drives() { unmountAll(); }

void Drives::mount(char letter, std::shared_ptr<Volume> volume) {
    const int index = driveIndex(letter);
    if (index < 0) return;
    if (index == 0) hostRoot_.reset();
    volumes_[static_cast<std::size_t>(index)] = std::move(volume);
    listings_.clear();
}

void Drives::unmountAll() {
    volumes_ = {};
    volumes_[0] = std::make_shared<HostFolder>(".");
    hostRoot_ = std::make_shared<HostFolder>("/");
    listings_.clear();
}

Volume* Drives::volume(char letter) const {
    const int index = driveIndex(letter);
    return index < 0 ? nullptr : volumes_[static_cast<std::size_t>(index)].get();
}

std::vector<std::pair<char, Volume*>> Drives::mounted() const {
    std::vector<std::pair<char, Volume*>> out;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i]) out.emplace_back(static_cast<char>('A' + i), volumes_[i].get());
    }
    return out;
}

const Drives::Directory* Drives::listing(Volume& volume, const std::vector<std::string>& path, bool fresh) {
    const std::string key = listingKey(volume, path);
    bool settled = true;
    const std::uint64_t stamp = volume.stamp(path, settled);
    auto kept = listings_.find(key);
    if (kept != listings_.end() && kept->second.stamp == stamp && !(fresh && !kept->second.settled)) {
        kept->second.used = ++uses_;
        return &kept->second;
    }
    std::optional<std::vector<VolumeEntry>> entries = volume.list(path);
    if (!entries) {
        if (kept != listings_.end()) listings_.erase(kept);
        return nullptr;
    }
    if (kept == listings_.end() && listings_.size() >= kKeptListings) {
        listings_.erase(std::min_element(listings_.begin(), listings_.end(),
                                         [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    }
    Directory& directory = listings_[key];
    directory.entries = std::move(*entries);
    directory.byFolded.clear();
    directory.byFolded.reserve(directory.entries.size());
    directory.nextFolded.assign(directory.entries.size(), Directory::kNone);
    std::vector<std::uint32_t> last;  // the chain's end for each first entry
    last.assign(directory.entries.size(), Directory::kNone);
    for (std::uint32_t i = 0; i < directory.entries.size(); ++i) {
        auto [first, added] = directory.byFolded.emplace(dosFolded(directory.entries[i].name), i);
        if (added) {
            last[i] = i;
        } else {
            directory.nextFolded[last[first->second]] = i;
            last[first->second] = i;
        }
    }
    directory.stamp = stamp;
    directory.settled = settled;
    directory.used = ++uses_;
    return &directory;
}

const Drives::Directory* Drives::keptListing(Volume& volume, const std::vector<std::string>& path) {
    if (listings_.find(listingKey(volume, path)) == listings_.end()) return nullptr;
    return listing(volume, path);
}

std::optional<VolumeEntry> Drives::find(Volume& volume, const std::vector<std::string>& directory,
                                        const std::string& name, bool exactTried) {
    // A kept listing answers at once; else the volume is asked for that one
    // name before the directory is listed.
    const Directory* kept = keptListing(volume, directory);
    if (kept) {
        std::vector<const VolumeEntry*> found = kept->named(name);
        if (!found.empty()) return *found.front();
        if (kept->settled) return std::nullopt;
    } else if (!exactTried) {
        if (std::optional<VolumeEntry> exact = volume.lookup(directory, name)) return exact;
    }
    // A listing that could miss a change of the same clock tick is made
    // again before a name counts as missing.
    for (bool fresh : {false, true}) {
        if (kept && !fresh) continue;
        const Directory* listed = listing(volume, directory, fresh);
        if (!listed) return std::nullopt;
        std::vector<const VolumeEntry*> found = listed->named(name);
        if (!found.empty()) return *found.front();
        if (listed->settled) break;
    }
    return std::nullopt;
}

std::optional<Drives::Split> Drives::split(std::string_view dosPath) const {
    Split out;
    std::size_t at = 0;
    char letter = 'A';
    if (dosPath.size() >= 2 && dosPath[1] == ':' && driveIndex(dosPath[0]) >= 0) {
        letter = dosPath[0];
        at = 2;
    }
    const bool rooted = at < dosPath.size() && (dosPath[at] == '\\' || dosPath[at] == '/');
    out.prefix = std::string(dosPath.substr(0, at + (rooted ? 1 : 0)));
    out.volume = volume(letter);
    if (!out.volume) return std::nullopt;
    if (rooted && driveIndex(letter) == 0 && hostRoot_) out.volume = hostRoot_.get();
    if (rooted) ++at;
    while (at <= dosPath.size()) {
        std::size_t end = at;
        while (end < dosPath.size() && dosPath[end] != '\\' && dosPath[end] != '/') {
            end += dosCharacterLength(dosPath, end);
        }
        end = std::min(end, dosPath.size());
        out.components.emplace_back(dosPath.substr(at, end - at));
        out.separators.emplace_back(dosPath.substr(end, end < dosPath.size() ? 1 : 0));
        at = end + 1;
    }
    return out;
}

std::optional<Drives::Place> Drives::walk(const Split& split, bool lastIsDirectory) {
    Place place;
    place.volume = split.volume;
    place.shown = dosToDisplay(split.prefix);
    // A path as stored (a host path as spelled) takes one look, no listing;
    // a name in a directory already listed is found in its listing.
    std::vector<std::string> plain;
    bool simple = true;
    for (const std::string& component : split.components) {
        if (component.empty() || component == "." || component == "..") simple = false;
        plain.push_back(component);
    }
    // `plain` without its last component, when the whole path was looked up as
    // spelled and not found there.
    std::optional<std::vector<std::string>> triedIn;
    // A directory listed already is known by that listing, which its
    // volume's stamp checks when it is used.
    if (simple && lastIsDirectory && !plain.empty() && listings_.count(listingKey(*split.volume, plain))) {
        for (std::size_t i = 0; i < split.components.size(); ++i) {
            place.shown += dosToDisplay(split.components[i]) + split.separators[i];
        }
        place.entry.emplace();
        place.entry->name = plain.back();
        place.entry->attributes = VolumeEntry::kDirectory;
        place.path = std::move(plain);
        return place;
    }
    if (simple && !plain.empty()) {
        const std::string last = plain.back();
        plain.pop_back();
        auto found = [&](std::optional<VolumeEntry> entry) {
            for (std::size_t i = 0; i < split.components.size(); ++i) {
                place.shown += (i + 1 == split.components.size() && !entry->shown.empty()
                                    ? entry->shown
                                    : dosToDisplay(split.components[i])) +
                               split.separators[i];
            }
            plain.push_back(entry->name);
            place.path = std::move(plain);
            place.entry = std::move(entry);
        };
        if (!listings_.count(listingKey(*split.volume, plain))) {
            std::optional<VolumeEntry> entry = split.volume->lookup(plain, last);
            if (entry && (!lastIsDirectory || entry->isDirectory())) {
                found(std::move(entry));
                return place;
            }
            triedIn = plain;
        }
        // Its directory as spelled (a listing kept of it says so, else the
        // volume): then only the last name is looked for.
        if (!plain.empty()) {
            std::vector<std::string> parent(plain.begin(), plain.end() - 1);
            std::optional<VolumeEntry> directory;
            if (!triedIn) {
                directory.emplace();
                directory->name = plain.back();
                directory->attributes = VolumeEntry::kDirectory;
            } else {
                directory = split.volume->lookup(parent, plain.back());
            }
            if (directory && directory->isDirectory()) {
                std::optional<VolumeEntry> entry = find(*split.volume, plain, last, triedIn.has_value());
                if (!entry || (lastIsDirectory && !entry->isDirectory())) return std::nullopt;
                found(std::move(entry));
                return place;
            }
        }
    }
    const bool hostRelative = split.volume == volumes_[0].get() && hostRoot_ != nullptr;
    for (std::size_t i = 0; i < split.components.size(); ++i) {
        const std::string& component = split.components[i];
        const bool last = i + 1 == split.components.size();
        if (component.empty() || component == ".") {
            if (component == ".") place.shown += ".";
            place.shown += split.separators[i];
            if (component == "." && last) place.entry.reset();
            continue;
        }
        if (component == "..") {
            // Above the current directory is the host's own business.
            if (!place.path.empty() && place.path.back() != "..") place.path.pop_back();
            else if (hostRelative) place.path.push_back("..");
            else return std::nullopt;
            place.shown += ".." + split.separators[i];
            place.entry.reset();
            continue;
        }
        std::optional<VolumeEntry> entry =
            find(*split.volume, place.path, component, last && triedIn && *triedIn == place.path);
        if (!entry) return std::nullopt;
        if ((!last || lastIsDirectory) && !entry->isDirectory()) return std::nullopt;
        place.shown += (entry->shown.empty() ? dosToDisplay(component) : entry->shown) + split.separators[i];
        place.path.push_back(entry->name);
        place.entry = std::move(entry);
    }
    return place;
}

std::optional<Drives::Place> Drives::locate(std::string_view dosPath) {
    std::optional<Split> parts = split(dosPath);
    if (!parts) return std::nullopt;
    return walk(*parts, false);
}

std::optional<Drives::Place> Drives::locateDirectory(std::string_view dosPath) {
    std::optional<Split> parts = split(dosPath);
    if (!parts) return std::nullopt;
    return walk(*parts, true);
}

}  // namespace pc98
