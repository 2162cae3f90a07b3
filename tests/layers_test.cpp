// The source tree's layers, read from its include lines: calls go one way,
// down, the viewer reaches the machine only through its door, and no source
// units (a .cpp with its header) include each other round a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every folder of src with what it may include besides itself and the system.
// The order is the house, top to bottom.
struct Layer {
    std::string folder;
    std::vector<std::string> mayInclude;
};

const std::vector<Layer>& layers() {
    static const std::vector<Layer> table = {
        {"host/web", {"host", "host/frontends", "host/screen", "host/base", "machine", "text",
                      "viewer/program/viewer_main.h"}},
        {"host", {"host/frontends", "host/screen", "host/base", "machine", "text", "viewer/program/viewer_main.h"}},
        {"host/frontends", {"host/screen", "host/base", "machine", "text"}},
        {"host/screen", {"host/base", "machine", "text"}},
        {"host/base", {"machine", "text"}},
        {"viewer/program", {"viewer/bitmap", "viewer/display", "viewer/state", "platform"}},
        {"viewer/bitmap", {"viewer/display", "viewer/state", "platform"}},
        {"viewer/display", {"viewer/state", "platform"}},
        {"viewer/state", {"platform"}},
        {"platform", {"machine"}},
        {"machine", {"text"}},
        {"text", {}},
    };
    return table;
}

bool under(const std::string& path, const std::string& prefix) {
    return path == prefix || path.rfind(prefix + "/", 0) == 0;
}

// The layer a file or include belongs to: the longest folder that holds it.
const Layer* layerOf(const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& layer : layers())
        if (path.rfind(layer.folder + "/", 0) == 0 && (!best || layer.folder.size() > best->folder.size()))
            best = &layer;
    return best;
}

struct Include {
    std::string file;    // relative to src
    int line;
    std::string target;  // as written between the quotes
};

// The quoted name of an include line (blanks allowed around the '#'), or "".
std::string quotedInclude(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] != '#') return "";
    at = text.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || text.compare(at, 7, "include") != 0) return "";
    at = text.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || text[at] != '"') return "";
    const std::size_t end = text.find('"', at + 1);
    return end == std::string::npos || end == at + 1 ? "" : text.substr(at + 1, end - at - 1);
}

std::vector<Include> includesOf(const fs::path& root, const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
        if (std::string target = quotedInclude(text); !target.empty())
            found.push_back({fs::relative(file, root).generic_string(), line, target});
    return found;
}

// What breaks the rules, one line each; empty when the tree is sound.
std::vector<std::string> violations(const fs::path& root) {
    std::vector<std::string> wrong;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string file = fs::relative(entry.path(), root).generic_string();
        const Layer* own = layerOf(file);
        if (!own) {
            wrong.push_back(file + ": in no layer");
            continue;
        }
        for (const Include& inc : includesOf(root, entry.path())) {
            const std::string where = inc.file + ":" + std::to_string(inc.line) + " includes \"" + inc.target + "\"";
            const Layer* target = layerOf(inc.target);
            if (!target) {
                wrong.push_back(where + ", which is in no layer");
                continue;
            }
            if (target == own) continue;
            const bool allowed = std::any_of(own->mayInclude.begin(), own->mayInclude.end(),
                                             [&](const std::string& p) { return under(inc.target, p); });
            if (!allowed) wrong.push_back(where + ": " + own->folder + " may not reach " + target->folder);
        }
    }
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

// A source unit: a file's path without its extension, so that a .cpp and its
// header are one.
std::string unitOf(const std::string& path) { return fs::path(path).replace_extension().generic_string(); }

// Every circle of includes between units, one line each ("a -> b -> a"): the
// units of each strongly connected set, walked round from the first of them.
std::vector<std::string> circles(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.insert(fs::relative(entry.path(), root).generic_string());
    }
    std::map<std::string, std::set<std::string>> edges;
    for (const std::string& file : files) {
        const std::string from = unitOf(file);
        edges[from];
        for (const Include& inc : includesOf(root, root / file))
            if (files.count(inc.target) && unitOf(inc.target) != from) edges[from].insert(unitOf(inc.target));
    }

    // Tarjan's strongly connected components.
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::set<std::string>> components;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        index[unit] = low[unit] = next++;
        stack.push_back(unit);
        onStack.insert(unit);
        for (const std::string& to : edges[unit]) {
            if (!index.count(to)) {
                visit(to);
                low[unit] = std::min(low[unit], low[to]);
            } else if (onStack.count(to)) {
                low[unit] = std::min(low[unit], index[to]);
            }
        }
        if (low[unit] != index[unit]) return;
        std::set<std::string> component;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.insert(member);
        } while (member != unit);
        if (component.size() > 1) components.push_back(component);
    };
    for (const auto& [unit, targets] : edges)
        if (!index.count(unit)) visit(unit);

    // Each set as one way round: from its first unit, breadth first inside
    // the set, back to it.
    std::vector<std::string> found;
    for (const std::set<std::string>& component : components) {
        const std::string& start = *component.begin();
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> queue = {start};
        std::string last;
        for (std::size_t i = 0; i < queue.size() && last.empty(); ++i) {
            for (const std::string& to : edges[queue[i]]) {
                if (!component.count(to)) continue;
                if (to == start) {
                    last = queue[i];
                    break;
                }
                if (!cameFrom.count(to)) {
                    cameFrom[to] = queue[i];
                    queue.push_back(to);
                }
            }
        }
        std::vector<std::string> way = {start};
        for (std::string at = last; at != start; at = cameFrom[at]) way.insert(way.begin() + 1, at);
        std::string line;
        for (const std::string& unit : way) line += unit + " -> ";
        line += start;
        std::string members;
        for (const std::string& unit : component) members += (members.empty() ? "" : ", ") + unit;
        found.push_back(line + " (" + members + ")");
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

}  // namespace

TEST(LayersTest, EveryIncludeGoesDownOrToTheViewersDoor) {
    const std::vector<std::string> wrong = violations(fs::path(PIXVU_SOURCE_DIR) / "src");
    EXPECT_TRUE(wrong.empty()) << joined(wrong);
}

TEST(LayersTest, TheRulesCatchAnUpwardInclude) {
    // A tree of three files, one of which breaks two rules.
    const fs::path root = fs::path(testing::TempDir()) / "pixvu-layers";
    fs::remove_all(root);
    fs::create_directories(root / "machine");
    fs::create_directories(root / "viewer/display");
    fs::create_directories(root / "viewer/state");
    std::ofstream(root / "machine/a.h") << "#include \"viewer/state/viewer_state.h\"\n";
    std::ofstream(root / "viewer/state/viewer_state.h") << "#include <cstdint>\n";
    std::ofstream(root / "viewer/display/b.cpp") << "#include \"viewer/state/viewer_state.h\"\n"
                                                   << "  #  include \"machine/a.h\"\n";
    const std::vector<std::string> wrong = violations(root);
    ASSERT_EQ(wrong.size(), 2u) << joined(wrong);
    EXPECT_EQ(wrong[0], "machine/a.h:1 includes \"viewer/state/viewer_state.h\": machine may not reach viewer/state");
    EXPECT_EQ(wrong[1], "viewer/display/b.cpp:2 includes \"machine/a.h\": viewer/display may not reach machine");
    fs::remove_all(root);
}

TEST(LayersTest, NoSourceUnitsIncludeEachOtherRoundACircle) {
    std::vector<std::string> found = circles(fs::path(PIXVU_SOURCE_DIR) / "src");
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(LayersTest, EveryCircleIsFoundHoweverLong) {
    // a -> b -> c -> a through a header and two sources, beside a pair of
    // units in a circle of their own and a unit that only includes.
    const fs::path root = fs::path(testing::TempDir()) / "pixvu-circles";
    fs::remove_all(root);
    fs::create_directories(root / "machine");
    std::ofstream(root / "machine/a.h") << "#include \"machine/b.h\"\n";
    std::ofstream(root / "machine/b.h") << "#pragma once\n";
    std::ofstream(root / "machine/b.cpp") << "#include \"machine/b.h\"\n#include \"machine/c.h\"\n";
    std::ofstream(root / "machine/c.h") << "#pragma once\n";
    std::ofstream(root / "machine/c.cpp") << "#include \"machine/a.h\"\n";
    std::ofstream(root / "machine/d.h") << "#include \"machine/e.h\"\n";
    std::ofstream(root / "machine/e.h") << "#pragma once\n";
    std::ofstream(root / "machine/e.cpp") << "#include \"machine/d.h\"\n";
    std::ofstream(root / "machine/f.cpp") << "#include \"machine/a.h\"\n#include \"machine/d.h\"\n";
    const std::vector<std::string> found = circles(root);
    ASSERT_EQ(found.size(), 2u) << joined(found);
    EXPECT_EQ(found[0], "machine/a -> machine/b -> machine/c -> machine/a (machine/a, machine/b, machine/c)");
    EXPECT_EQ(found[1], "machine/d -> machine/e -> machine/d (machine/d, machine/e)");
    fs::remove_all(root);
}

TEST(LayersTest, NoViewerOrPlatformHeaderNamesTheMachineNamespace) {
    // The viewer sees the machine as the DOS program sees the hardware; pc98::
    // appears only behind the door, in the platform's sources.
    const fs::path src = fs::path(PIXVU_SOURCE_DIR) / "src";
    std::vector<std::string> wrong;
    for (const char* folder : {"viewer", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string rel = fs::relative(entry.path(), src).generic_string();
            const bool platformSource = rel.rfind("platform/", 0) == 0 && entry.path().extension() == ".cpp";
            if (platformSource) continue;
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line)
                if (text.find("pc98::") != std::string::npos || text.find("\"machine/") != std::string::npos)
                    wrong.push_back(rel + ":" + std::to_string(line) + ": " + text);
        }
    }
    EXPECT_TRUE(wrong.empty()) << joined(wrong);
}
