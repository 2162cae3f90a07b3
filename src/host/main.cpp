// pixvu: the PC-9821 picture viewer, run as a DOS program on the emulated machine.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "viewer/program/viewer_main.h"
#include "host/frontends/frontend.h"
#include "host/frontends/make_frontend.h"
#include "host/base/options.h"
#include "host/drives/drive_list.h"
#include "host/drives/mount.h"
#include "host/base/sanitise.h"
#include "host/session.h"
#include "host/screen/font.h"
#include "host/screen/snapshot.h"
#include "host/frontends/ctrl_c_signal.h"
#include "host/frontends/termination_signal.h"
#include "host/trace_file.h"
#include "machine/machine.h"

extern const char* const pixvuVersion;

namespace {

constexpr int kHostError = 2;
constexpr int kInternalError = 70;  // sysexits' EX_SOFTWARE
constexpr int kWriteError = 74;  // sysexits' EX_IOERR: a snapshot, the trace or the transcript not written whole

// One line on stderr; the names in it are the user's, and may hold anything.
int failure(const std::string& message) {
    std::fprintf(stderr, "pixvu: %s\n", host::sanitiseUtf8(message).c_str());
    return kHostError;
}

// One line for the exception being handled, which nothing meant to reach
// this far: what it says of itself, if anything.
void sayInternalError() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::fputs("pixvu: internal error: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pixvu: internal error: %s\n", host::sanitiseUtf8(error.what()).c_str());
    } catch (...) {
        std::fputs("pixvu: internal error\n", stderr);
    }
}

// The run itself; main() adds what every way out shares.
int run(int argc, char* argv[]) {
    host::TerminationSignals termination;  // heard from the start, taken once the guest runs
    const host::ParsedCommandLine parsed = host::parseCommandLine(argc, argv);
    switch (parsed.action) {
    case host::ParsedCommandLine::Action::Help:
        std::fputs(host::usageText("pixvu").c_str(), stdout);
        return 0;
    case host::ParsedCommandLine::Action::Version:
        std::printf("pixvu %s\n", pixvuVersion);
        return 0;
    case host::ParsedCommandLine::Action::Error:
        return failure(parsed.error + " (see pixvu --help)");
    case host::ParsedCommandLine::Action::Run:
        break;
    }
    const host::HostOptions& options = parsed.options;

    // Said at once, not at the first key wait.
    if (options.snapshotDir) {
        if (std::string why = host::loadDeflateLibrary(); !why.empty()) return failure("cannot write snapshots: " + why);
    }

    std::optional<host::FontRom> font;
    if (options.fontFile) {
        std::string why;
        if (!(font = host::FontRom::read(*options.fontFile, why))) return failure("cannot use the font " + why);
    }

    // The drives, before anything starts: a medium that cannot be read ends the run here.
    std::vector<host::MountedDrive> drives;
    std::vector<std::string> driveNotes;
    if (std::string why = host::mountDrives(options.drives, drives, driveNotes); !why.empty()) return failure(why);
    for (const std::string& note : driveNotes) std::fprintf(stderr, "pixvu: %s\n", host::sanitiseUtf8(note).c_str());
    if (options.listDrives) {
        pc98::Drives listed;
        host::attachDrives(drives, listed);
        return host::listDrives(listed, options.encoding, stdout);
    }

    std::string whyNot;
    std::unique_ptr<host::Frontend> frontend = host::makeFrontend(options, whyNot);
    if (!frontend) return failure(whyNot);

    // The run's own machine, bound to the program's thread by the session.
    const auto ownMachine = std::make_unique<pc98::Machine>();
    pc98::Machine& machine = *ownMachine;
    host::applyToMachine(options, machine);
    host::attachDrives(drives, machine.drives);

    host::Session::Settings settings;
    settings.encoding = options.encoding;
    std::optional<host::SnapshotSeries> snapshots;
    if (options.snapshotDir) settings.snapshots = &snapshots.emplace(*options.snapshotDir);
    settings.userFont = std::move(font);
    host::Session session(machine, *frontend, settings);
    if (snapshots)
        if (std::string why = snapshots->create(); !why.empty()) return failure("cannot use the snapshot folder " + why);

    host::TraceFile traceFile;
    if (options.traceFile) {
        if (std::string why = traceFile.open(*options.traceFile); !why.empty()) return failure(why);
        machine.trace.writeTo(traceFile.stream());
    }

    std::signal(SIGPIPE, SIG_IGN);  // a closed transcript reader must not cut the run short
    std::optional<host::CtrlCSignal> ctrlC;
    if (host::CtrlCLine* line = frontend->ctrlCLine()) ctrlC.emplace(*line);
    termination.endKeysOf(frontend->ctrlCLine());

    // The viewer's argv: the program path, then its own arguments, unchanged.
    std::vector<std::string> args = options.viewerArgs;
    std::vector<char*> viewerArgv;
    for (std::string& arg : args) viewerArgv.push_back(arg.data());
    viewerArgv.push_back(nullptr);

    int code = kInternalError;
    try {
        code = session.run([&] { return runViewerProgram(static_cast<int>(args.size()), viewerArgv.data()); });
    } catch (const pc98::ProgramExit& exit) {
        code = exit.code;  // a process end the program's run-time did not see (a signal taken outside it)
    } catch (...) {
        sayInternalError();
    }
    machine.trace.writeTo(nullptr);
    // The viewer's own failure, STOP or an internal error says more than a
    // lost picture or line, which stderr names anyway.
    if (code == 0 && session.snapshotFailures() > 0) code = kWriteError;
    if (std::string why = traceFile.close(); !why.empty()) {
        failure(why);
        if (code == 0) code = kWriteError;
    }
    if (std::fflush(stdout) != 0 || session.transcriptError()) {
        const int error = session.transcriptError() ? session.transcriptError() : errno;
        if (error != EPIPE) {  // its reader went away: a pipe's usual end
            failure(std::string("the transcript is not whole on standard output: ") + std::strerror(error));
            if (code == 0) code = kWriteError;
        }
        std::clearerr(stdout);
    }
    // Asked to end by a signal: its code, as the run's other ways out give theirs.
    if (const int signal = host::terminationSignal()) code = 128 + signal;
    return code;
}

// What no handler took (an exception out of a thread or a destructor): one
// line and the internal error's code, not an abort.
[[noreturn]] void onTerminate() {
    static const char line[] = "pixvu: internal error: an exception nothing handled\n";
    [[maybe_unused]] ssize_t ignored = ::write(2, line, sizeof line - 1);
    ::_exit(kInternalError);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::set_terminate(onTerminate);
    int code = kInternalError;
    try {
        code = run(argc, argv);
    } catch (...) {
        sayInternalError();
    }
    // --help or --version to a full disk is no success either.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && errno != EPIPE && code == 0) {
        failure(std::string("standard output: ") + std::strerror(errno));
        code = kWriteError;
    }
    return code;
}
