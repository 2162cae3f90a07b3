#ifdef PIXVU_HAVE_CHAFA

#include "host/frontends/terminal/painter.h"

#include <algorithm>

#include "host/frontends/terminal/kitty_image.h"
#include "host/frontends/terminal/text_layer.h"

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

// The most colours the terminal's sequences can set, in symbols; images
// carry colours of their own, and sixels choose their palette from all of
// the picture's.
ChafaCanvasMode canvasMode(const Chafa& chafa, const ChafaTermInfo* info, TerminalMode mode) {
    if (mode != TerminalMode::Symbols) return CHAFA_CANVAS_MODE_TRUECOLOR;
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
        cellHeight(size) == painted_->cellHeight && frame.rgb == painted_->frame.rgb &&
        (mode_ != TerminalMode::Symbols || frame.textRows == painted_->frame.textRows))
        return painted_->art;
    if (!painted_) painted_ = std::make_unique<Painted>();
    painted_->frame.width = frame.width;
    painted_->frame.height = frame.height;
    painted_->frame.rgb = frame.rgb;
    painted_->frame.textRows = frame.textRows;
    painted_->width = width;
    painted_->height = height;
    painted_->cellWidth = cellWidth(size);
    painted_->cellHeight = cellHeight(size);
    painted_->art = chafaPaint(frame, size, width, height);
    return painted_->art;
}

std::string Painter::chafaPaint(const Frame& frame, const TerminalSize& size, int width, int height) const {
    if (mode_ == TerminalMode::Kitty) {
        std::string whyNot;
        std::string image = kittyImage(frame, width, height, whyNot);
        if (!image.empty()) return image;  // else libchafa's own, uncompressed
    }
    ChafaCanvasConfig* config = chafa_.chafa_canvas_config_new();
    chafa_.chafa_canvas_config_set_geometry(config, width, height);
    chafa_.chafa_canvas_config_set_cell_geometry(config, cellWidth(size), cellHeight(size));
    chafa_.chafa_canvas_config_set_pixel_mode(config, pixelMode(mode_));
    chafa_.chafa_canvas_config_set_canvas_mode(config, canvasMode(chafa_, info_, mode_));
    chafa_.chafa_canvas_config_set_symbol_map(config, symbols_);
    ChafaCanvas* canvas = chafa_.chafa_canvas_new(config);
    chafa_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width, frame.height,
                                        frame.width * 3);
    if (mode_ == TerminalMode::Symbols) drawText(canvas, frame, width, height);
    GString* printed = chafa_.chafa_canvas_print(canvas, info_);
    std::string out(printed->str, printed->len);
    glib_.g_string_free(printed, TRUE);
    chafa_.chafa_canvas_unref(canvas);
    chafa_.chafa_canvas_config_unref(config);
    return out;
}

// The text screen as characters in the canvas's cells, on the colour the
// picture has there.
void Painter::drawText(ChafaCanvas* canvas, const Frame& frame, int width, int height) const {
    const int textRows = frame.height / 16;
    for (const TextCharacter& c : placeText(textCharacters(frame), textRows, width, height)) {
        const auto colour = static_cast<gint>(c.colour);
        const int set = chafa_.chafa_canvas_set_char_at(canvas, c.column, c.row, c.character);
        if (set == 0) continue;
        for (int cell = 0; cell < c.cells; ++cell) {
            const int x = c.column + cell;
            const auto background = static_cast<gint>(backgroundUnder(frame, x, c.row, width, height, c.colour));
            // A character the terminal shows in one cell where the PC-98 took two is followed by a blank.
            if (cell >= set) chafa_.chafa_canvas_set_char_at(canvas, x, c.row, U' ');
            chafa_.chafa_canvas_set_colors_at(canvas, x, c.row, colour, background);
        }
    }
}

}  // namespace host

#endif
