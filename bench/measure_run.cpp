// measure_run: runs a command several times and reports the medians of its
// wall time and bytes read, and the largest peak resident size, as compare.sh
// needs them for tools hyperfine cannot measure that way.
//
//   measure_run [--runs N] [--pty COLUMNSxROWS [--answer TERMINAL]] -- COMMAND [ARG...]
//
// With --pty the command runs on a pseudo-terminal of that size, as from a
// shell, and its output is drained as a terminal would take it; else its
// standard input is /dev/null and its output goes to /dev/null. --answer
// makes that terminal answer what a program asks of it at once, as the
// terminal named does: "vt220" (primary device attributes of a VT220 with
// colour, no graphics) or "kitty" (those, and OK to kitty's graphics query).
// Bytes read are the child's rchar from /proc/PID/io, read while it is a
// zombie; the peak resident size is getrusage's ru_maxrss of the child.
// cpu_s is its user and system time, all its threads.
// Prints one line: wall_s=... cpu_s=... maxrss_kib=... rchar=... output_bytes=... status=...
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    long maxrssKib = 0;
    long long rchar = -1;
    long long outputBytes = 0;
    int status = 0;
};

long long readRchar(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
    std::FILE* io = std::fopen(path, "r");
    if (!io) return -1;
    long long value = -1;
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
        if (std::sscanf(line, "rchar: %lld", &value) == 1) break;
    }
    std::fclose(io);
    return value;
}

// Answers to the queries a program writes to its terminal, as the terminal
// `kind` gives them; a query cut between two reads is heard once whole.
class TerminalAnswers {
public:
    explicit TerminalAnswers(std::string kind) : kind_(std::move(kind)) {}
    bool any() const { return !kind_.empty(); }

    void heard(const char* bytes, std::size_t count, int terminal) {
        seen_.append(bytes, count);
        std::string reply;
        for (std::size_t at; (at = seen_.find("\x1b[c")) != std::string::npos; seen_.erase(0, at + 3)) {
            if (kind_ == "kitty") {
                // kitty answers its graphics query (a=q) with the query's id, before the DA1 that follows it.
                const std::size_t query = seen_.rfind("\x1b_G", at);
                if (query != std::string::npos && seen_.find("a=q", query) < at) {
                    const std::size_t id = seen_.find("i=", query);
                    const std::string number = id < at ? seen_.substr(id + 2, seen_.find_first_not_of("0123456789", id + 2) - id - 2) : "1";
                    reply += "\x1b_Gi=" + number + ";OK\x1b\\";
                }
            }
            reply += "\x1b[?62;22c";
        }
        // What may still become a query: the last few bytes only.
        if (seen_.size() > 4096) seen_.erase(0, seen_.size() - 4096);
        if (!reply.empty() && write(terminal, reply.data(), reply.size()) < 0) std::perror("measure_run: answer");
    }

private:
    std::string kind_;
    std::string seen_;
};

[[noreturn]] void execChild(char** command) {
    execvp(command[0], command);
    std::fprintf(stderr, "measure_run: %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
}

Run runOnce(char** command, const winsize* pty, const std::string& answer) {
    TerminalAnswers answers(answer);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    int master = -1;
    pid_t pid;
    if (pty) {
        winsize size = *pty;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) execChild(command);  // the terminal is its standard input too, as in a shell
    } else {
        pid = fork();
        if (pid == 0) {
            int in = open("/dev/null", O_RDONLY);
            int out = open("/dev/null", O_WRONLY);
            if (in >= 0) dup2(in, 0);
            if (out >= 0) dup2(out, 1);
            execChild(command);
        }
    }
    if (pid < 0) {
        std::perror("measure_run: fork");
        std::exit(2);
    }
    if (master >= 0) {
        char buffer[65536];
        for (;;) {
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) {
                run.outputBytes += got;
                if (answers.any()) answers.heard(buffer, static_cast<std::size_t>(got), master);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            break;  // EIO once the child side is closed
        }
    }
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    run.rchar = readRchar(pid);
    rusage usage{};
    int status = 0;
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (master >= 0) close(master);
    run.maxrssKib = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int usage() {
    std::fputs("usage: measure_run [--runs N] [--pty COLUMNSxROWS [--answer vt220|kitty]] -- COMMAND [ARG...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool usePty = false;
    winsize pty{};
    std::string answer;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--pty") == 0 && i + 1 < argc) {
            unsigned columns = 0, rows = 0;
            if (std::sscanf(argv[++i], "%ux%u", &columns, &rows) != 2 || columns == 0 || rows == 0) return usage();
            pty.ws_col = static_cast<unsigned short>(columns);
            pty.ws_row = static_cast<unsigned short>(rows);
            usePty = true;
        } else if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
            answer = argv[++i];
            if (answer != "vt220" && answer != "kitty") return usage();
        } else {
            return usage();
        }
    }
    if (i + 1 >= argc || runs < 1 || (!answer.empty() && !usePty)) return usage();
    char** command = argv + i + 1;

    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<long long> rchar;
    std::vector<long long> output;
    long maxrss = 0;
    int status = 0;
    for (int r = 0; r < runs; ++r) {
        Run run = runOnce(command, usePty ? &pty : nullptr, answer);
        seconds.push_back(run.seconds);
        cpu.push_back(run.cpuSeconds);
        rchar.push_back(run.rchar);
        output.push_back(run.outputBytes);
        maxrss = std::max(maxrss, run.maxrssKib);
        if (run.status != 0) status = run.status;
    }
    std::printf("wall_s=%.6f cpu_s=%.6f maxrss_kib=%ld rchar=%lld output_bytes=%lld status=%d\n", median(seconds),
                median(cpu), maxrss,
                median(rchar), median(output), status);
    return 0;
}
