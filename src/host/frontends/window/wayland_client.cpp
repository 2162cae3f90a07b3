#include "host/frontends/window/wayland_client.h"

#if __has_include(<wayland-client.h>)
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/base/shared_library.h"

namespace host {

namespace {

#define PIXVU_WAYLAND_FUNCTIONS(F)                                                                          \
    F(wl_display_connect) F(wl_display_disconnect) F(wl_display_get_fd) F(wl_display_flush)               \
    F(wl_display_prepare_read) F(wl_display_cancel_read) F(wl_display_read_events)                        \
    F(wl_display_dispatch_pending) F(wl_proxy_marshal_constructor) F(wl_proxy_add_listener) F(wl_proxy_destroy)

struct WaylandClient {
    static constexpr const char* soname = "libwayland-client.so.0";
    PIXVU_WAYLAND_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    const wl_interface* registryInterface = nullptr;
    const wl_interface* callbackInterface = nullptr;
    void find(SharedLibrary& library) {
        PIXVU_WAYLAND_FUNCTIONS(PIXVU_FIND_FUNCTION)
        library.findObject(registryInterface, "wl_registry_interface");
        library.findObject(callbackInterface, "wl_callback_interface");
    }
};

// What the registry offered, and whether the round trip behind it ended.
struct Offered {
    bool seat = false, compositor = false, shell = false;
    bool done = false;
};

void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto& offered = *static_cast<Offered*>(data);
    if (std::strcmp(interface, "wl_seat") == 0) offered.seat = true;
    if (std::strcmp(interface, "wl_compositor") == 0) offered.compositor = true;
    if (std::strcmp(interface, "xdg_wm_base") == 0) offered.shell = true;
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
void onDone(void* data, wl_callback*, std::uint32_t) { static_cast<Offered*>(data)->done = true; }

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};
const wl_callback_listener doneListener = {onDone};

// A listener table as wl_proxy_add_listener takes it.
template <class Listener>
void (**implementation(const Listener& listener))(void) {
    return reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener));
}

const WaylandClient* loadWaylandClient() {
    std::string ignored;
    const WaylandClient* wl = loadFunctions<WaylandClient>(ignored);
    return wl && wl->registryInterface && wl->callbackInterface ? wl : nullptr;
}

struct ShownCall {
    const WaylandClient* wl;
    void (*done)(void*);
    void* data;
};

void onShown(void* data, wl_callback* callback, std::uint32_t) {
    const auto* call = static_cast<ShownCall*>(data);
    call->wl->wl_proxy_destroy(reinterpret_cast<wl_proxy*>(callback));
    call->done(call->data);
    delete call;
}

const wl_callback_listener shownListener = {onShown};

// Reads and dispatches what comes until the round trip has ended or the
// time is up; false when the connection fails or stays silent.
bool awaitDone(const WaylandClient& wl, wl_display* display, const Offered& offered,
               std::chrono::steady_clock::time_point deadline) {
    const int fd = wl.wl_display_get_fd(display);
    while (!offered.done) {
        while (wl.wl_display_prepare_read(display) != 0)
            if (wl.wl_display_dispatch_pending(display) < 0) return false;
        if (offered.done) {
            wl.wl_display_cancel_read(display);
            break;
        }
        if (wl.wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl.wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled <= 0) {
            wl.wl_display_cancel_read(display);
            if (polled < 0 && errno == EINTR) continue;
            return false;
        }
        if (wl.wl_display_read_events(display) < 0) return false;
        if (wl.wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

}  // namespace

std::string waylandShortcoming(const std::string& displayName, std::chrono::milliseconds limit) {
    const WaylandClient* wl = loadWaylandClient();
    if (!wl) return "";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // No name: libwayland's own default, as SDL's.
    wl_display* display = wl->wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    const std::string name = displayName.empty() ? "wayland-0" : displayName;
    if (!display) return "no Wayland display at " + name;
    Offered offered;
    auto* proxy = reinterpret_cast<wl_proxy*>(display);
    auto* registry = wl->wl_proxy_marshal_constructor(proxy, WL_DISPLAY_GET_REGISTRY, wl->registryInterface, nullptr);
    auto* sync = wl->wl_proxy_marshal_constructor(proxy, WL_DISPLAY_SYNC, wl->callbackInterface, nullptr);
    bool answered = false;
    if (registry && sync) {
        wl->wl_proxy_add_listener(registry, implementation(registryListener), &offered);
        wl->wl_proxy_add_listener(sync, implementation(doneListener), &offered);
        answered = awaitDone(*wl, display, offered, deadline);
    }
    if (sync) wl->wl_proxy_destroy(sync);
    if (registry) wl->wl_proxy_destroy(registry);
    wl->wl_display_disconnect(display);
    const std::string at = "the Wayland compositor at " + name;
    if (!answered) return at + " does not answer";
    if (!offered.seat) return at + " has no seat";
    if (!offered.compositor || !offered.shell) return at + " offers no desktop windows";
    return "";
}

bool libdecorDrawsDecorations() {
    // Its plugins are looked for in LIBDECOR_PLUGIN_DIR, else in
    // libdecor/plugins-1 beside the library itself.
    std::string folder;
    if (const char* chosen = std::getenv("LIBDECOR_PLUGIN_DIR")) {
        folder = chosen;
    } else {
        void* library = ::dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!library) return true;  // SDL draws no title bar with it either, and says nothing
        char origin[4096] = "";
        const bool found = ::dlinfo(library, RTLD_DI_ORIGIN, origin) == 0;
        ::dlclose(library);
        if (!found) return true;
        folder = std::string(origin) + "/libdecor/plugins-1";
    }
    DIR* plugins = ::opendir(folder.c_str());
    if (!plugins) return false;
    bool any = false;
    while (const dirent* entry = ::readdir(plugins)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 3 && name.substr(name.size() - 3) == ".so") any = true;
    }
    ::closedir(plugins);
    return any;
}

bool whenShown(void* surface, void (*done)(void*), void* data) {
    const WaylandClient* wl = loadWaylandClient();
    if (!wl || !surface) return false;
    auto* callback = wl->wl_proxy_marshal_constructor(static_cast<wl_proxy*>(surface), WL_SURFACE_FRAME,
                                                      wl->callbackInterface, nullptr);
    if (!callback) return false;
    wl->wl_proxy_add_listener(callback, implementation(shownListener), new ShownCall{wl, done, data});
    return true;
}

}  // namespace host

#else

namespace host {

std::string waylandShortcoming(const std::string&, std::chrono::milliseconds) { return ""; }
bool libdecorDrawsDecorations() { return true; }
bool whenShown(void*, void (*)(void*), void*) { return false; }

}  // namespace host

#endif
