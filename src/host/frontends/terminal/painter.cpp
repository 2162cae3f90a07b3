#ifdef PIXVU_HAVE_CHAFA

#include "host/frontends/terminal/painter.h"

#include <algorithm>

namespace host {

namespace {

ChafaPixelMode pixelMode(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return CHAFA_PIXEL_MODE_KITTY;
    case TerminalMode::Sixel:
        return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalMode::Iterm2:
        return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalMode::Symbols:
        break;
    }
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The most colours the terminal's sequences can set.
ChafaCanvasMode canvasMode(const Chafa& chafa, const ChafaTermInfo* info) {
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_240;
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_FGBG;
}

// Cells of unknown size are taken as twice as high as wide, like most fonts.
int cellWidth(const TerminalSize& size) { return size.cellWidth > 0 ? size.cellWidth : 10; }
int cellHeight(const TerminalSize& size) { return size.cellHeight > 0 ? size.cellHeight : 20; }
float fontRatio(const TerminalSize& size) {
    return static_cast<float>(cellWidth(size)) / static_cast<float>(cellHeight(size));
}

}  // namespace

Painter::Painter(const ChafaLibraries& libraries, TerminalMode mode, ChafaTermInfo* info)
    : chafa_(libraries.chafa), glib_(libraries.glib), mode_(mode), info_(info) {
    symbols_ = chafa_.chafa_symbol_map_new();
    const auto tags = static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE);
    chafa_.chafa_symbol_map_add_by_tags(symbols_, tags);
}

Painter::~Painter() {
    chafa_.chafa_symbol_map_unref(symbols_);
    chafa_.chafa_term_info_unref(info_);
}

void Painter::fit(const Frame& frame, const TerminalSize& size, int columns, int rows, int& width, int& height) const {
    width = std::max(1, columns);
    height = std::max(1, rows);
    chafa_.chafa_calc_canvas_geometry(frame.width, frame.height, &width, &height, fontRatio(size), TRUE, FALSE);
}

const std::string& Painter::paint(const Frame& frame, const TerminalSize& size, int width, int height) {
    if (painted_ && frame.width == painted_->frame.width && frame.height == painted_->frame.height &&
        width == painted_->width && height == painted_->height && cellWidth(size) == painted_->cellWidth &&
        cellHeight(size) == painted_->cellHeight && frame.rgb == painted_->frame.rgb)
        return painted_->art;
    if (!painted_) painted_ = std::make_unique<Painted>();
    painted_->frame.width = frame.width;
    painted_->frame.height = frame.height;
    painted_->frame.rgb = frame.rgb;
    painted_->width = width;
    painted_->height = height;
    painted_->cellWidth = cellWidth(size);
    painted_->cellHeight = cellHeight(size);
    painted_->art = chafaPaint(frame, size, width, height);
    return painted_->art;
}

std::string Painter::chafaPaint(const Frame& frame, const TerminalSize& size, int width, int height) const {
    ChafaCanvasConfig* config = chafa_.chafa_canvas_config_new();
    chafa_.chafa_canvas_config_set_geometry(config, width, height);
    chafa_.chafa_canvas_config_set_cell_geometry(config, cellWidth(size), cellHeight(size));
    chafa_.chafa_canvas_config_set_pixel_mode(config, pixelMode(mode_));
    chafa_.chafa_canvas_config_set_canvas_mode(config, canvasMode(chafa_, info_));
    chafa_.chafa_canvas_config_set_symbol_map(config, symbols_);
    ChafaCanvas* canvas = chafa_.chafa_canvas_new(config);
    chafa_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width, frame.height,
                                        frame.width * 3);
    GString* printed = chafa_.chafa_canvas_print(canvas, info_);
    std::string out(printed->str, printed->len);
    glib_.g_string_free(printed, TRUE);
    chafa_.chafa_canvas_unref(canvas);
    chafa_.chafa_canvas_config_unref(config);
    return out;
}

}  // namespace host

#endif
