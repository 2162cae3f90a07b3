// The DOS names at scale: a wildcard over a folder, the same names given one
// by one (as a shell-expanded command line gives them), and names that are
// not there, over folders of names with no CP932 form (each a ~N alias) and
// of ASCII names. Each iteration is a fresh machine's drives, as a run is.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/dos_files.h"
#include "machine/dos_names.h"
#include "machine/drives.h"
#include "machine/file_search.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    std::vector<std::string> hostNames;
};

// A folder of `count` empty .bmp files, made once a run and left as an old
// collection is: its time in the past.
const Folder& folder(bool unicode, int count) {
    static std::map<std::pair<bool, int>, Folder> made;
    auto [at, fresh] = made.try_emplace({unicode, count});
    Folder& f = at->second;
    if (!fresh) return f;
    static const fs::path root = [] {
        std::string model = (fs::temp_directory_path() / "pixvu-names-bench-XXXXXX").string();
        if (!::mkdtemp(model.data())) std::abort();
        std::atexit([] { fs::remove_all(root); });
        return fs::path(model);
    }();
    f.path = root / ((unicode ? "u" : "a") + std::to_string(count));
    fs::create_directories(f.path);
    for (int i = 0; i < count; ++i) {
        // 😀N.bmp: no CP932 form, so every one is a ~N alias of one family.
        std::string name = (unicode ? "\xF0\x9F\x98\x80" : "P") + std::to_string(i) + ".bmp";
        const int fd = ::open((f.path / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        ::close(fd);
        f.hostNames.push_back(std::move(name));
    }
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, f.path.c_str(), old, 0);
    return f;
}

void wildcard(benchmark::State& state) {
    const Folder& f = folder(state.range(0) != 0, static_cast<int>(state.range(1)));
    const std::string pattern = f.path.string() + "/*.BMP";
    for (auto _ : state) {
        pc98::Drives drives;
        pc98::FileSearch search(drives);
        std::size_t found = 0;
        for (bool more = search.findFirst(pattern, 0); more; more = search.findNext()) ++found;
        if (found != f.hostNames.size()) state.SkipWithError("not every name found");
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// Each host name as the program receives it, looked for and opened.
void list(benchmark::State& state) {
    const Folder& f = folder(state.range(0) != 0, static_cast<int>(state.range(1)));
    const std::string prefix = f.path.string() + "/";
    for (auto _ : state) {
        pc98::Drives drives;
        pc98::FileSearch search(drives);
        pc98::DosFiles files(drives);
        for (const std::string& host : f.hostNames) {
            const std::string dos = pc98::dosArgument(prefix + host).value_or(prefix + host);
            if (!search.findFirst(dos, 0)) state.SkipWithError("a name not found");
            const std::size_t slash = dos.rfind('/');
            const int handle = files.open(dos.substr(0, slash + 1) + search.foundName());
            if (handle < 0) state.SkipWithError("a name not opened");
            files.close(handle);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// A thousand names that are not there, looked for and opened.
void missing(benchmark::State& state) {
    const Folder& f = folder(false, static_cast<int>(state.range(0)));
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back(f.path.string() + "/MISS" + std::to_string(i) + ".BMP");
    for (auto _ : state) {
        pc98::Drives drives;
        pc98::FileSearch search(drives);
        pc98::DosFiles files(drives);
        for (const std::string& name : names) {
            if (search.findFirst(name, 0) || files.open(name) >= 0) state.SkipWithError("a missing name found");
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Arguments: with no CP932 form (1) or ASCII (0), and the folder's size.
void sizes(benchmark::internal::Benchmark* b) {
    for (int count : {1000, 10000, 30000}) {
        b->Args({1, count});
        b->Args({0, count});
    }
    b->Args({0, 100000});
    b->ArgNames({"unicode", "names"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(wildcard)->Apply(sizes);
BENCHMARK(list)->Apply(sizes);
BENCHMARK(missing)->Arg(100000)->ArgName("names")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
