#pragma once
// The C libraries that only some runs need (SDL2 for the window, libchafa for
// the terminal, libdeflate for snapshots, libarchive for archives as drives)
// are opened by their soname when first needed, so that every other run maps
// none of them, and their functions are reached through a typed table:
//
//   #define PIXVU_DEFLATE_FUNCTIONS(F) F(libdeflate_alloc_compressor) F(libdeflate_crc32)
//   struct Deflate {
//       static constexpr const char* soname = "libdeflate.so.0";
//       PIXVU_DEFLATE_FUNCTIONS(PIXVU_FUNCTION_POINTER)
//       void find(SharedLibrary& library) { PIXVU_DEFLATE_FUNCTIONS(PIXVU_FIND_FUNCTION) }
//   };
//   if (const Deflate* deflate = loadFunctions<Deflate>(whyNot)) deflate->libdeflate_crc32(...);
#include <string>
#include <type_traits>

namespace host {

// One library, opened by its soname through the dynamic linker's own search
// (LD_LIBRARY_PATH, the cache, the system folders). It is never closed: SDL2
// and glib leave threads and exit handlers behind that run its code.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);  // opens it now
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Points `function` at the library's function of that name, typed as the
    // caller's pointer. False (and null) when the library did not open or has
    // no such function; the first failure is kept for whyNot().
    template <class Function>
    bool find(Function*& function, const char* name) {
        static_assert(std::is_function_v<Function>);
        function = reinterpret_cast<Function*>(address(name));
        return function != nullptr;
    }

    // The same for an object the library exports (a table of its own, say).
    template <class Object>
    bool findObject(const Object*& object, const char* name) {
        static_assert(!std::is_function_v<Object>);
        object = static_cast<const Object*>(address(name));
        return object != nullptr;
    }

    // Empty while every step worked, else one line naming the library.
    const std::string& whyNot() const { return whyNot_; }

private:
    void* address(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string whyNot_;
};

// A table's member for one function of an X-macro list: a pointer of the
// type the library's header declares, and its lookup in find().
#define PIXVU_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define PIXVU_FIND_FUNCTION(name) library.find(name, #name);

// The table of `Table::soname`, filled at the first call (from any thread)
// and kept for the process; nullptr and why (one line, the same every call)
// when the library does not load or lacks one of the functions.
template <class Table>
const Table* loadFunctions(std::string& whyNot) {
    struct Loaded {
        Table table;
        std::string whyNot;
    };
    static const Loaded loaded = [] {
        Loaded result;
        SharedLibrary library(Table::soname);
        result.table.find(library);
        result.whyNot = library.whyNot();
        return result;
    }();
    if (!loaded.whyNot.empty()) {
        whyNot = loaded.whyNot;
        return nullptr;
    }
    return &loaded.table;
}

}  // namespace host
