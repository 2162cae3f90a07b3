// The C libraries pixvu opens only when a run needs them (SDL2 for the
// window, libchafa for the terminal, libdeflate for snapshots): when one cannot
// be loaded or lacks a function, the run that needs it says so in one line
// and exits 2 before the program starts; --display=auto goes on without it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend_harness.h"

namespace {

using namespace frontend_test;

struct Outcome {
    int code = -1;
    std::string out, err;
};

// pixvu in `cwd` with these variables set for it alone; standard input and
// output a terminal of its own when asked, else /dev/null and a file.
Outcome runPixvu(const std::vector<std::string>& args, const fs::path& cwd,
             const std::map<std::string, std::string>& environment, bool onTerminal) {
    Outcome run;
    if (!onTerminal) {
        std::map<std::string, std::optional<std::string>> variables(environment.begin(), environment.end());
        Child child(args, cwd, variables);
        run.code = child.wait().value_or(-1);
        run.out = child.standardOutput();
        run.err = child.standardError();
        return run;
    }
    const fs::path errFile = cwd / "stderr.txt";
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        execProgram(PIXVU_BINARY, args);
    }
    if (pid < 0) return run;
    char buffer[4096];
    for (;;) {  // to EIO: the program has gone, and the terminal with it
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGKILL);  // in case it hung
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = output("cat " + shellQuoted(errFile.string()));
    return run;
}

// The file of the C library this process has loaded: a real library that
// has none of the functions pixvu looks for. Asked of the loader by soname,
// since under the sanitizers the address of a libc function is their
// interceptor's, in the executable or their runtime.
std::string libcFile() {
    void* handle = ::dlopen(LIBC_SO, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return {};
    link_map* map = nullptr;
    std::string file;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
    ::dlclose(handle);
    return file;
}

class HostLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshDirectory("libraries");
        fs::create_directories(dir_ / "lib");
        writePicture(dir_ / "A.BMP", 64, 40, 0, [](int x, int y) { return (x + y) & 0xFF; });
    }
    void TearDown() override { fs::remove_all(dir_); }

    // In the folder LD_LIBRARY_PATH will name: a file of that name that is no
    // library, or (lacking) a real library without the functions.
    void plant(const std::string& soname, bool lacking) {
        const fs::path place = dir_ / "lib" / soname;
        if (lacking) fs::create_symlink(libcFile(), place);
        else std::ofstream(place) << "not a library\n";
    }

    fs::path dir_;
};

TEST_F(HostLibrariesTest, ALibraryThatCannotServeStopsTheRunThatNeedsItInOneLine) {
    ASSERT_FALSE(libcFile().empty());
    struct Case {
        std::string soname;
        bool lacking;  // a library without the functions, else a file that is none
        std::vector<std::string> args;
        bool onTerminal;
        std::string message;  // how stderr starts
    };
    const std::vector<Case> cases = {
#ifdef PIXVU_HAVE_SDL2
        {"libSDL2-2.0.so.0", false, {"--display=window", "A.BMP"}, false,
         "pixvu: cannot open a window: cannot load libSDL2-2.0.so.0: "},
        {"libSDL2-2.0.so.0", true, {"--display=window", "A.BMP"}, false,
         "pixvu: cannot open a window: cannot load libSDL2-2.0.so.0: it has no SDL_"},
#endif
#ifdef PIXVU_HAVE_CHAFA
        {"libchafa.so.0", false, {"--display=terminal", "A.BMP"}, true,
         "pixvu: cannot draw on the terminal: cannot load libchafa.so.0: "},
        {"libchafa.so.0", true, {"--display=terminal", "A.BMP"}, true,
         "pixvu: cannot draw on the terminal: cannot load libchafa.so.0: it has no chafa_"},
#endif
        {"libdeflate.so.0", false, {"--display=none", "--snapshot=shots", "A.BMP"}, false,
         "pixvu: cannot write snapshots: cannot load libdeflate.so.0: "},
        {"libdeflate.so.0", true, {"--display=none", "--snapshot=shots", "A.BMP"}, false,
         "pixvu: cannot write snapshots: cannot load libdeflate.so.0: it has no libdeflate_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname + (c.lacking ? " without its functions" : " that is no library"));
        fs::remove_all(dir_ / "lib");
        fs::create_directories(dir_ / "lib");
        plant(c.soname, c.lacking);
        const std::map<std::string, std::string> environment = {
            {"LD_LIBRARY_PATH", (dir_ / "lib").string()}, {"DISPLAY", ":65000"}, {"TERM", "xterm"}};
        const Outcome run = runPixvu(c.args, dir_, environment, c.onTerminal);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Said before the program ran: no banner, no snapshot folder.
        EXPECT_EQ(run.out.find("BitMap"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(dir_ / "shots"));
    }
}

TEST_F(HostLibrariesTest, AutoGoesOnWithoutAWindowWhenSdl2CannotLoad) {
    plant("libSDL2-2.0.so.0", false);
    const Outcome run = runPixvu({"--snapshot=shots", "A.BMP"}, dir_,
                             {{"LD_LIBRARY_PATH", (dir_ / "lib").string()}, {"DISPLAY", ":65000"}}, false);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
}

}  // namespace
