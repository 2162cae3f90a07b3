#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/file_search.h"

namespace {

namespace fs = std::filesystem;
using pc98::FileSearch;
using pc98::matchesDosPattern;
using pc98::resolveDosPath;

TEST(DosPattern, Matches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.BMP", "photo.bmp", true},
        {"*.BMP", "Photo.Bmp", true},
        {"*.BMP", "photo.bmp.txt", false},
        {"*.BMP", "photobmp", false},
        {"*.*", "README", true},  // no dot needed
        {"*.*", "a.b.c", true},
        {"*", "any.thing", true},
        {"FOO.*", "foo", true},
        {"FOO.*", "foobar", false},
        {"PHOTO", "photo", true},
        {"PHOTO", "photos", false},
        {"photo", "photo.bmp", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"a?c", "ac", false},
        {"??.bmp", "AB.bmp", true},
        {"*.b?p", "x.BMP", true},
        {"*a*b", "xaybzb", true},  // the first '*' has to give back what it took
        {"*a*b", "xaybzbc", false},
        {"*?", "", false},
        {"\xE7\x8C\xAB.bmp", "\xE7\x8C\xAB.BMP", true},
        {"?.bmp", "\xE7\x8C\xAB.bmp", true},      // one character of three bytes
        {"???.bmp", "\xE7\x8C\xAB.bmp", false},
        {"\xC3\xA9.bmp", "\xC3\x89.bmp", false},  // only ASCII letters fold
        {"\xE9", "\xC9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string model = (fs::temp_directory_path() / "pixvu-search-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr);
        root = model;
        for (const char* name : {"b.bmp", "A.BMP", "c.Bmp", "notes.txt", ".hidden.bmp", "Same.txt", "SAME.txt",
                                 "sub/cat.bmp", "sub/Dog.BMP"}) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << "BM";
        }
        fs::create_directory(root / "dir.bmp");
        fs::create_symlink(root / "A.BMP", root / "link.bmp");
        fs::create_symlink(root / "sub", root / "sublink.bmp");  // a directory, through a link
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> find(const std::string& dosPath, unsigned attributes = 0) {
        std::vector<std::string> names;
        for (bool more = search.findFirst(dosPath, attributes); more; more = search.findNext()) {
            names.push_back(search.foundName());
        }
        return names;
    }
    static std::string dosStyle(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    fs::path root;
    FileSearch search;
};

// Runs a test body with the temporary directory as the current directory.
class InDirectory {
public:
    explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) { fs::current_path(directory); }
    ~InDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST_F(FileSearchTest, FindsOrdinaryFilesInNameOrderWithTheirOwnSpelling) {
    const std::vector<std::string> expected = {"A.BMP", "b.bmp", "c.Bmp", "link.bmp"};
    EXPECT_EQ(find(root.string() + "/*.BMP"), expected);
    EXPECT_EQ(find(dosStyle(root.string()) + "\\*.bmp"), expected);
    EXPECT_FALSE(search.findNext());
    EXPECT_EQ(search.foundName(), "link.bmp");
}

TEST_F(FileSearchTest, EveryNameButDirectoriesAndDotFiles) {
    const std::vector<std::string> expected = {"A.BMP", "SAME.txt", "Same.txt", "b.bmp", "c.Bmp", "link.bmp",
                                               "notes.txt"};
    EXPECT_EQ(find(root.string() + "/*.*"), expected);
    EXPECT_EQ(find(root.string() + "/*"), expected);
}

TEST_F(FileSearchTest, DirectoryNamesDoNotCountAsMatches) {
    EXPECT_FALSE(search.findFirst(root.string() + "/dir.bmp", 0));
    EXPECT_FALSE(search.findFirst(root.string() + "/sublink.bmp", 0));
    EXPECT_TRUE(search.findFirst(root.string() + "/DIR.BMP", 0x10));  // asked for directories
    EXPECT_EQ(search.foundName(), "dir.bmp");
}

TEST_F(FileSearchTest, SubdirectoryResolvedWithoutRegardToCase) {
    EXPECT_EQ(find(dosStyle(root.string()) + "\\SUB\\*.BMP"), (std::vector<std::string>{"Dog.BMP", "cat.bmp"}));
    EXPECT_EQ(find(root.string() + "/Sub/C?T.*"), std::vector<std::string>{"cat.bmp"});
}

TEST_F(FileSearchTest, NothingMatchesInAMissingDirectory) {
    EXPECT_FALSE(search.findFirst(root.string() + "/nowhere/*.*", 0));
    EXPECT_FALSE(search.findFirst(root.string() + "/notes.txt/*.*", 0));
    EXPECT_FALSE(search.findFirst(root.string() + "/*.GIF", 0));
    EXPECT_FALSE(search.findNext());
}

TEST_F(FileSearchTest, RelativePathsAndDrivePrefix) {
    InDirectory here(root);
    const std::vector<std::string> expected = {"A.BMP", "b.bmp", "c.Bmp", "link.bmp"};
    EXPECT_EQ(find("*.BMP"), expected);
    EXPECT_EQ(find("A:*.BMP"), expected);
    EXPECT_EQ(find("a:SUB\\*.bmp"), (std::vector<std::string>{"Dog.BMP", "cat.bmp"}));
    EXPECT_EQ(find(".\\sub\\..\\*.txt"), (std::vector<std::string>{"SAME.txt", "Same.txt", "notes.txt"}));
}

TEST_F(FileSearchTest, ResolvesEachComponentWithoutRegardToCase) {
    const std::string base = root.string();
    EXPECT_EQ(resolveDosPath(dosStyle(base) + "\\SUB\\CAT.BMP"), base + "/sub/cat.bmp");
    EXPECT_EQ(resolveDosPath(base + "/sub/cat.bmp"), base + "/sub/cat.bmp");
    EXPECT_EQ(resolveDosPath(base + "/same.TXT"), base + "/SAME.txt");  // first in byte order
    EXPECT_EQ(resolveDosPath(base + "/Same.txt"), base + "/Same.txt");  // exact spelling wins
    EXPECT_EQ(resolveDosPath(base + "\\SUB\\..\\a.bmp"), base + "/sub/../A.BMP");
    // Unresolvable: unchanged apart from the separators, so that the open fails.
    EXPECT_EQ(resolveDosPath(dosStyle(base) + "\\SUB\\BIRD.BMP"), base + "/SUB/BIRD.BMP");
    EXPECT_EQ(resolveDosPath(base + "/NOWHERE/CAT.BMP"), base + "/NOWHERE/CAT.BMP");
}

TEST_F(FileSearchTest, ResolvesRelativePathsAndDropsTheDrive) {
    InDirectory here(root);
    EXPECT_EQ(resolveDosPath("SUB\\CAT.BMP"), "sub/cat.bmp");
    EXPECT_EQ(resolveDosPath("A:SUB\\CAT.BMP"), "sub/cat.bmp");
    EXPECT_EQ(resolveDosPath("a:notes.TXT"), "notes.txt");
    EXPECT_EQ(resolveDosPath("A:MISSING.BMP"), "A:MISSING.BMP");
    std::ofstream("B:odd.bmp") << "BM";  // a host name that really has the colon
    EXPECT_EQ(resolveDosPath("b:ODD.BMP"), "B:odd.bmp");
}

}  // namespace
