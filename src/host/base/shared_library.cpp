#include "host/base/shared_library.h"

#include <dlfcn.h>

namespace host {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // RTLD_NOW: a library that lacks what it needs itself fails here, in one
    // message, not later in the middle of a run.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = ::dlerror();
        whyNot_ = "cannot load " + soname_ + ": " + (error ? error : "unknown error");
    }
}

void* SharedLibrary::address(const char* name) {
    if (!handle_) return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (!found && whyNot_.empty()) whyNot_ = "cannot load " + soname_ + ": it has no " + name;
    return found;
}

}  // namespace host
