#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/dos_files.h"
#include "machine/dos_names.h"
#include "machine/file_search.h"

namespace {

namespace fs = std::filesystem;
using pc98::FileSearch;
using pc98::matchesDosPattern;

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
        {"*?", "", true},  // a '?' at the end of the name may match nothing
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
            std::ofstream(root / name) << name;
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
    pc98::Drives drives;
    FileSearch search{drives};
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

// Which host file a DOS path opens: each file holds its own name.
TEST_F(FileSearchTest, OpensEachComponentWithoutRegardToCase) {
    InDirectory here(root);
    const std::string base = root.string();
    struct Case {
        std::string dosPath;
        const char* hostFile;  // nullptr: not found
    };
    const Case cases[] = {
        {dosStyle(base) + "\\SUB\\CAT.BMP", "sub/cat.bmp"},
        {base + "/sub/cat.bmp", "sub/cat.bmp"},
        {base + "/same.TXT", "SAME.txt"},  // first in byte order
        {base + "/Same.txt", "Same.txt"},  // exact spelling wins
        {base + "\\SUB\\..\\a.bmp", "A.BMP"},
        {dosStyle(base) + "\\SUB\\BIRD.BMP", nullptr},
        {base + "/NOWHERE/CAT.BMP", nullptr},
        {base + "/sub", nullptr},  // a directory opens as nothing
        {"SUB\\CAT.BMP", "sub/cat.bmp"},
        {"A:SUB\\CAT.BMP", "sub/cat.bmp"},
        {"a:notes.TXT", "notes.txt"},
        {"A:MISSING.BMP", nullptr},
        {"sub\\..\\..\\" + root.filename().string() + "\\b.bmp", "b.bmp"},  // above the current directory
        {"B:notes.txt", nullptr},  // nothing mounted on B:
        {"Q:\\A.BMP", nullptr},
    };
    pc98::DosFiles files(drives);
    for (const Case& c : cases) {
        const int handle = files.open(c.dosPath);
        if (!c.hostFile) {
            EXPECT_EQ(handle, -pc98::DosFiles::kFileNotFound) << c.dosPath;
            continue;
        }
        ASSERT_GE(handle, 0) << c.dosPath;
        char content[64] = {};
        files.read(handle, content, sizeof content - 1);
        EXPECT_STREQ(content, c.hostFile) << c.dosPath;
        files.close(handle);
    }
}

}  // namespace

namespace {

// Japanese MS-DOS name rules, in Shift-JIS: a double-byte character is one,
// its trail byte neither folds nor separates.
TEST(DosNames, DoubleByteRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case patterns[] = {
        {"\x91\x5A.bmp", "\x91\x5A.BMP", true},    // 岨: the ASCII letters fold
        {"\x91\x7A.bmp", "\x91\x5A.bmp", false},   // 想 is not 岨: 7Ah here is no 'z'
        {"\x91\x5A.bmp", "\x91\x7A.bmp", false},
        {"?.bmp", "\x94\x4C.bmp", true},            // 猫: one character of two bytes
        {"?x.bmp", "\x94\x4Cx.bmp", true},
        {"??x.bmp", "\x94\x4Cx.bmp", false},
        {"?\x4C.bmp", "\x94\x4C.bmp", false},       // no half of a character
        {"*\x4C.bmp", "\x94\x4C.bmp", false},
        {"TILE?.BMP", "TILE.BMP", true},            // '?' ends the name part: nothing there
        {"TILE?.BMP", "TILE1.BMP", true},
        {"TILE?.BMP", "TILE12.BMP", false},
        {"TILE.B?", "TILE.B", true},                // and at the end of the extension
        {"A?B", "AB", false},                       // but not within a part
        {"??.bmp", "\xB6\xC0.bmp", true},           // ｶﾀ: single-byte katakana
        {"\x95\x5C*", "\x95\x5C.bmp", true},        // 表: its 5Ch is a trail byte
        {"\x83\x5C?", "\x83\x5C\x83\x5C", true},    // ソソ
        {"\x81?", "\x81!", true},                   // a lead byte before '?' is alone
        {"\x81*", "\x81!yz", true},
        {"\x81?", "\x81x", false},                  // 81h 78h is one character
    };
    for (const Case& c : patterns) {
        EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }

    struct Split {
        const char* path;
        std::size_t separator;
    };
    const Split splits[] = {
        {"\x95\x5C.bmp", std::string::npos},          // 表.bmp
        {"DIR\\\x83\x5C.bmp", 3},                      // DIR\ソ.bmp
        {"\x95\x5C\\\x95\x5C.bmp", 2},                 // 表\表.bmp
        {"A/\x95\x5C", 1},
        {"\x81/x", 1},                                 // '/' is no trail byte
        {"\x81\\x", std::string::npos},                // 81h 5Ch is ＼, one character
    };
    for (const Split& c : splits) EXPECT_EQ(pc98::dosLastSeparator(c.path), c.separator) << c.path;
    EXPECT_EQ(pc98::dosSlashes("\x95\x5C\\A\\\x83\x5C"), "\x95\x5C/A/\x83\x5C");
    EXPECT_EQ(pc98::dosFolded("a\x91\x7A" "b"), "A\x91\x7A" "B");
}

TEST(DosNames, TranslateBetweenUtf8AndCp932) {
    EXPECT_EQ(pc98::utf8ToDos("\xE5\x86\x99\xE7\x9C\x9F.bmp"), "\x8E\xCA\x90\x5E.bmp");  // 写真
    EXPECT_EQ(pc98::utf8ToDos("\xEF\xBD\xB6\xEF\xBE\x80.BMP"), "\xB6\xC0.BMP");          // ｶﾀ
    EXPECT_EQ(pc98::utf8ToDos("a\\b~"), "a\\b~");
    EXPECT_EQ(pc98::utf8ToDos("\xC2\xA5.bmp"), std::nullopt);      // ¥ would become a backslash
    EXPECT_EQ(pc98::utf8ToDos("\xE2\x80\xBE.bmp"), std::nullopt);  // ‾ would become '~'
    EXPECT_EQ(pc98::utf8ToDos("\xF0\x9F\x98\x80.bmp"), std::nullopt);
    EXPECT_EQ(pc98::utf8ToDos("\xED\x95\x9C.bmp"), std::nullopt);  // 한
    EXPECT_EQ(pc98::dosToUtf8("\x8E\xCA\x90\x5E\\x"), "\xE5\x86\x99\xE7\x9C\x9F\\x");
    EXPECT_EQ(pc98::dosToUtf8("\x80.bmp"), std::nullopt);
    EXPECT_EQ(pc98::dosToDisplay("\x80\xFF\x95\x5C\x81"), "\xEF\xBF\xBD\xEF\xBF\xBD\xE8\xA1\xA8\xEF\xBF\xBD");
    EXPECT_EQ(pc98::dosToDisplay("a\x1B" "b"), "a\x1B" "b");  // controls are the caller's to show
}

// One directory holding Shift-JIS names on disk, UTF-8 names, names that
// CP932 cannot say and one that is no text at all; each file holds its own
// host name, so that what an open reads says which file it found.
class DosNameTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string model = (fs::temp_directory_path() / "pixvu-names-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr);
        root = model;
        for (const char* name : {
                 "\x91\x5A.bmp",                           // 岨, Shift-JIS on disk
                 "TILE.BMP", "TILE1.BMP",
                 "\x95\x5C/IN.BMP",                        // 表, a Shift-JIS directory
                 "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/a.bmp",  // ソフト, UTF-8
                 "\xE5\x86\x99\xE7\x9C\x9F.bmp",           // 写真
                 "\xF0\x9F\x98\x80.bmp",                   // 😀
                 "\xED\x95\x9C\xEA\xB8\x80.bmp",           // 한글
                 "photo\xF0\x9F\x98\x80.bmp", "photo\xF0\x9F\x98\x83.bmp",
                 "PHOTO~1.BMP",                            // a real name the short names must step over
                 "\xEF\xBD\x9E.bmp",                       // ～ U+FF5E, CP932 81h 60h
                 "\xE3\x80\x9C.bmp",                       // 〜 U+301C, CP932 81h 60h as well
                 "\x80\xFF.bmp",                           // neither UTF-8 nor Shift-JIS
             }) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << name;
        }
    }
    void TearDown() override { fs::remove_all(root); }

    std::string dos(const std::string& name) const { return root.string() + "\\" + name; }

    fs::path root;
};

TEST_F(DosNameTable, FindGivesDosNamesAndOpenFindsTheirFiles) {
    using Names = std::vector<std::string>;
    struct Find {
        const char* pattern;
        Names found;
    };
    const Find finds[] = {
        {"\x91\x7A.BMP", {}},                                   // 想 is not 岨
        {"\x91\x5A.BMP", {"\x91\x5A.bmp"}},
        {"?.BMP", {"\x91\x5A.bmp", "\x81\x60.bmp"}},            // in the order of the host names
        {"TILE?.BMP", {"TILE.BMP", "TILE1.BMP"}},
        {"\x95\x5C\\*.BMP", {"IN.BMP"}},                        // 表\*.BMP
        {"\x83\x5C\x83\x74\x83\x67\\*.*", {"a.bmp"}},           // ソフト\*.*, a UTF-8 directory
        {"\x8E\xCA*", {"\x8E\xCA\x90\x5E.bmp"}},                // 写*
        {"*~?.BMP", {"PHOTO~1.BMP", "PHOTO~2.BMP", "PHOTO~3.BMP", "\x81\x60~1.BMP", "~1.BMP", "~2.BMP"}},
        {"\x80\xFF.bmp", {"\x80\xFF.bmp"}},
    };
    pc98::Drives drives;
    FileSearch search(drives);
    for (const Find& c : finds) {
        Names names;
        for (bool more = search.findFirst(dos(c.pattern), 0); more; more = search.findNext()) {
            names.push_back(search.foundName());
        }
        EXPECT_EQ(names, c.found) << c.pattern;
    }

    struct Open {
        const char* dosName;
        const char* hostName;  // nullptr: not found
        const char* shown;
    };
    const Open opens[] = {
        {"\x91\x5A.BMP", "\x91\x5A.bmp", "\xE5\xB2\xA8.BMP"},
        {"\x91\x7A.bmp", nullptr, nullptr},
        {"\x8E\xCA\x90\x5E.bmp", "\xE5\x86\x99\xE7\x9C\x9F.bmp", "\xE5\x86\x99\xE7\x9C\x9F.bmp"},
        {"\x8E\xCA\x90\x5E.BMP", "\xE5\x86\x99\xE7\x9C\x9F.bmp", "\xE5\x86\x99\xE7\x9C\x9F.BMP"},
        {"~1.BMP", "\xED\x95\x9C\xEA\xB8\x80.bmp", "\xED\x95\x9C\xEA\xB8\x80.bmp"},
        {"~2.bmp", "\xF0\x9F\x98\x80.bmp", "\xF0\x9F\x98\x80.bmp"},
        {"photo~2.bmp", "photo\xF0\x9F\x98\x80.bmp", "photo\xF0\x9F\x98\x80.bmp"},
        {"PHOTO~1.BMP", "PHOTO~1.BMP", "PHOTO~1.BMP"},
        {"\x81\x60.BMP", "\xEF\xBD\x9E.bmp", "\xEF\xBD\x9E.BMP"},
        {"\x81\x60~1.BMP", "\xE3\x80\x9C.bmp", "\xE3\x80\x9C.bmp"},
        {"\x95\x5C\\in.bmp", "\x95\x5C/IN.BMP", "\xE8\xA1\xA8\\in.bmp"},
        {"\x83\x5C\x83\x74\x83\x67\\A.BMP", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/a.bmp",
         "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\\A.BMP"},
        {"\x80\xFF.bmp", "\x80\xFF.bmp", "\xEF\xBF\xBD\xEF\xBF\xBD.bmp"},
    };
    pc98::DosFiles files(drives);
    const std::string prefix = root.string() + "\\";
    for (const Open& c : opens) {
        std::string shown;
        int handle = files.open(dos(c.dosName), &shown);
        if (!c.hostName) {
            EXPECT_LT(handle, 0) << c.dosName;
            continue;
        }
        ASSERT_GE(handle, 0) << c.dosName;
        char content[64] = {};
        EXPECT_EQ(files.read(handle, content, sizeof content - 1), static_cast<long>(std::strlen(c.hostName)));
        EXPECT_STREQ(content, c.hostName) << c.dosName;
        EXPECT_EQ(shown, prefix + c.shown) << c.dosName;
        files.close(handle);
    }
    // Nothing on the host was renamed or added.
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 16u);
}

TEST_F(DosNameTable, ArgumentsReachTheProgramInCp932) {
    EXPECT_EQ(pc98::dosArgument("/T"), std::nullopt);
    EXPECT_EQ(pc98::dosArgument("\xE5\x86\x99\xE7\x9C\x9F.bmp"), "\x8E\xCA\x90\x5E.bmp");
    EXPECT_EQ(pc98::dosArgument("\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85.BMP"), "\xB6\xC0\xB6\xC5.BMP");
    EXPECT_EQ(pc98::dosArgument("\x91\x5A.bmp"), std::nullopt);  // Shift-JIS already
    EXPECT_EQ(pc98::dosArgument("\xF0\x9F\x98\x80.bmp"), std::nullopt);  // no such file here
    EXPECT_EQ(pc98::dosArgument("\xC2\xA5.bmp"), std::nullopt);
    // A file CP932 cannot name goes by its short name, directories and all.
    EXPECT_EQ(pc98::dosArgument(root.string() + "/\xF0\x9F\x98\x80.bmp"), root.string() + "/~2.BMP");
    EXPECT_EQ(pc98::dosArgument(root.string() + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xF0\x9F\x98\x80.bmp"),
              std::nullopt);
}

}  // namespace
