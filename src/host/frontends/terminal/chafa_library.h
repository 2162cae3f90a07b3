#pragma once
// What the terminal takes of libchafa, and of glib for what libchafa hands
// back, loaded when the terminal is to be drawn on.
#include <chafa.h>

#include <optional>
#include <string>
#include <vector>

#include "host/base/options.h"
#include "host/base/shared_library.h"

namespace host {

#define PIXVU_CHAFA_FUNCTIONS(F)                                                                                      \
    F(chafa_term_db_get_default) F(chafa_term_db_detect) F(chafa_term_info_have_seq) F(chafa_term_info_supplement)   \
    F(chafa_term_info_unref) F(chafa_symbol_map_new) F(chafa_symbol_map_add_by_tags) F(chafa_symbol_map_unref)       \
    F(chafa_canvas_config_new) F(chafa_canvas_config_set_geometry)                                                  \
    F(chafa_canvas_config_set_cell_geometry) F(chafa_canvas_config_set_pixel_mode)                                   \
    F(chafa_canvas_config_set_canvas_mode) F(chafa_canvas_config_set_symbol_map) F(chafa_canvas_config_unref)         \
    F(chafa_canvas_new) F(chafa_canvas_draw_all_pixels) F(chafa_canvas_print) F(chafa_canvas_unref)                 \
    F(chafa_canvas_set_char_at) F(chafa_canvas_set_colors_at)
#define PIXVU_GLIB_FUNCTIONS(F) F(g_string_free)

struct Chafa {
    static constexpr const char* soname = "libchafa.so.0";
    PIXVU_CHAFA_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_CHAFA_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

struct Glib {
    static constexpr const char* soname = "libglib-2.0.so.0";
    PIXVU_GLIB_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_GLIB_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

struct ChafaLibraries {
    const Chafa& chafa;
    const Glib& glib;
};

// Both, or nothing and why (one line).
std::optional<ChafaLibraries> loadChafa(std::string& whyNot);

// What libchafa knows of the terminal these variables ("NAME=value") describe.
ChafaTermInfo* detectTermInfo(const Chafa& chafa, const std::vector<std::string>& variables);

// The sequence that starts an image in a pixel mode; CHAFA_TERM_SEQ_MAX for symbols.
ChafaTermSeq imageStart(TerminalMode mode);

// A terminal libchafa knows to draw in each image mode: what an explicit
// --terminal-mode borrows its sequences from when the detected terminal
// lacks them.
std::vector<std::string> terminalKnownFor(TerminalMode mode);

const char* modeName(TerminalMode mode);

// The best mode, in these terminal variables, that libchafa knows to draw in.
TerminalMode bestTerminalMode(const Chafa& chafa, const std::vector<std::string>& terminalVariables);

}  // namespace host
