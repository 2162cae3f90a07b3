#include "host/session.h"

#include <utility>

namespace host {

Session::Session(pc98::Machine& machine, Frontend& frontend, Settings settings)
    : machine_(machine),
      frontend_(frontend),
      warnings_(settings.warnings),
      font_(settings.userFont ? Font(std::move(*settings.userFont)) : Font(settings.fontRom, settings.warnings)),
      transcript_(settings.encoding, [this](std::string_view text) { frontend_.transcript(text); }) {
    if (settings.snapshotDir) snapshots_.emplace(std::move(*settings.snapshotDir), settings.warnings);
}

Session::~Session() {
    if (&machine_.host() == this) machine_.setHost(nullptr);
}

std::string Session::prepare() { return snapshots_ ? snapshots_->create() : std::string(); }

int Session::run(const std::function<int()>& program) {
    machine_.setHost(this);
    // Bound here for the frontend (a guest thread takes the caller's
    // machine) and on the thread that runs the program, whichever it is.
    pc98::MachineBinding bindCaller(machine_);
    return frontend_.run([&] {
        pc98::MachineBinding bindGuest(machine_);
        int code = 0;
        try {
            code = program();
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return code;
    });
}

int Session::readKey() { return frontend_.readKey(); }

int Session::keyAhead() { return frontend_.keyAhead(); }

void Session::keyWaitStarting() {
    frontend_.flushTranscript();  // the prompt stands before the wait
    show(FrameMoment::KeyWait);
}

void Session::displayChanged() {
    if (frontend_.wantsFrames()) show(FrameMoment::DisplayChanged);
}

void Session::consoleOutput(const std::uint8_t* bytes, std::size_t count) { transcript_.write(bytes, count); }

void Session::fileOpened(const char* dosName) { frontend_.fileOpened(dosName); }

void Session::show(FrameMoment moment) {
    if (!framesWanted()) return;
    // RGB and the text's characters only for a frontend: a snapshot is made
    // from the layers themselves, and its series drops the rest.
    const bool present = frontend_.wantsFrames();
    Frame frame = composeFrame(machine_, font_, present ? FrameParts::All : FrameParts::Layers);
    if (present) frontend_.present(frame, moment);  // which copies what it keeps
    if (!snapshots_ || moment == FrameMoment::DisplayChanged) return;
    if (moment == FrameMoment::KeyWait) snapshots_->keyWait(std::move(frame));
    else snapshots_->exit(std::move(frame));
}

void Session::finish() {
    transcript_.finish();
    frontend_.flushTranscript();
    show(FrameMoment::End);
    if (snapshots_) snapshots_->finish();  // every picture on disk, or named as failed, before the run ends
}

}  // namespace host
