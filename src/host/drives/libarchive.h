#pragma once
// libarchive, opened by its soname when a run first mounts a file that is no
// folder (host/base/shared_library.h): only the header of libarchive-dev is used.
#include <archive.h>
#include <archive_entry.h>
#include <string>

#include "host/base/shared_library.h"

namespace host {

#define PIXVU_ARCHIVE_FUNCTIONS(F)                                                                         \
    F(archive_read_new) F(archive_read_free) F(archive_read_support_format_lha)                            \
    F(archive_read_support_format_zip) F(archive_read_support_format_7zip)                                 \
    F(archive_read_support_format_iso9660) F(archive_read_set_options) F(archive_read_set_read_callback)   \
    F(archive_read_set_seek_callback) F(archive_read_set_skip_callback) F(archive_read_set_callback_data)  \
    F(archive_read_open1) F(archive_read_next_header) F(archive_read_header_position) F(archive_read_data)  \
    F(archive_error_string) F(archive_format) F(archive_format_name) F(archive_entry_pathname)             \
    F(archive_entry_size) F(archive_entry_size_is_set) F(archive_entry_mtime) F(archive_entry_filetype)

struct Libarchive {
    static constexpr const char* soname = "libarchive.so.13";
    PIXVU_ARCHIVE_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_ARCHIVE_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

inline const Libarchive* loadLibarchive(std::string& whyNot) { return loadFunctions<Libarchive>(whyNot); }

}  // namespace host
