// The source tree's layers, read from its include lines: calls go one way,
// down, and the viewer reaches the machine only through its door.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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
        {"host", {"host/frontends", "host/screen", "host/base", "machine", "text", "viewer/program/viewer_main.h"}},
        {"host/frontends", {"host/screen", "host/base", "machine", "text"}},
        {"host/web", {"host/screen", "host/base", "machine", "text", "viewer/program/viewer_main.h"}},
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

std::vector<Include> includesOf(const fs::path& root, const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    static const std::regex pattern(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::string text;
    std::smatch match;
    for (int line = 1; std::getline(in, text); ++line)
        if (std::regex_search(text, match, pattern))
            found.push_back({fs::relative(file, root).generic_string(), line, match[1].str()});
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
