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

// An iTerm2 image's header says the cells it is shown over: "width=N;height=M;".
void coverCells(std::string& image, int columns, int rows) {
    const std::size_t start = image.find("width=");
    const std::size_t end = start == std::string::npos ? start : image.find(";preserveAspectRatio", start);
    if (end == std::string::npos || image.find(':') < end) return;
    image.replace(start, end - start, "width=" + std::to_string(columns) + ";height=" + std::to_string(rows));
}

bool samePlace(const Placement& a, const Placement& b) {
    return a.columns == b.columns && a.rows == b.rows && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight;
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

const std::string& Painter::paint(const Frame& frame, const Placement& place) {
    if (painted_ && frame.width == painted_->frame.width && frame.height == painted_->frame.height &&
        samePlace(place, painted_->place) && frame.rgb == painted_->frame.rgb &&
        (mode_ != TerminalMode::Symbols || frame.textRows == painted_->frame.textRows))
        return painted_->art;
    if (!painted_) painted_ = std::make_unique<Painted>();
    painted_->frame.width = frame.width;
    painted_->frame.height = frame.height;
    painted_->frame.rgb = frame.rgb;
    painted_->frame.textRows = frame.textRows;
    painted_->place = place;
    painted_->art = chafaPaint(frame, place);
    return painted_->art;
}

std::string Painter::chafaPaint(const Frame& frame, const Placement& place) const {
    if (mode_ == TerminalMode::Kitty) {
        std::string whyNot;
        std::string image = kittyImage(frame, place.columns, place.rows, whyNot);
        if (!image.empty()) return image;  // else libchafa's own, uncompressed
    }
    // libchafa sizes an image in cells of a given size. A sixel image is
    // the pixels the terminal shows, so its cells are any that make up
    // exactly those pixels; an iTerm2 image is scaled by the terminal to its
    // cells, so it goes at about the screen's own size.
    int width = place.columns, height = place.rows, cellWidth = 10, cellHeight = 20;
    const Frame* source = &frame;
    if (mode_ == TerminalMode::Sixel) {
        // Sixels come in bands of six rows, and libchafa scales a picture to
        // whole bands: below the screen, black rows make up the last band,
        // so that a whole multiple stays one.
        const int scale = place.pixelHeight % frame.height == 0 && place.pixelWidth == place.pixelHeight / frame.height * frame.width
                              ? place.pixelHeight / frame.height
                              : 0;
        const int rows = sixelRows(place.pixelHeight, std::max(1, scale));
        const int sourceRows = scale > 0 ? rows / scale : frame.height;
        if (sourceRows > frame.height) {
            padded_.width = frame.width;
            padded_.height = sourceRows;
            padded_.rgb.assign(static_cast<std::size_t>(frame.width) * sourceRows * 3, 0);
            std::copy(frame.rgb.begin(), frame.rgb.end(), padded_.rgb.begin());
            source = &padded_;
        }
        cellWidth = 8;
        while (cellWidth > 1 && place.pixelWidth % cellWidth) cellWidth /= 2;
        cellHeight = 6;
        width = place.pixelWidth / cellWidth;
        height = rows / cellHeight;
    } else if (mode_ == TerminalMode::Iterm2) {
        // At the screen's own pixels, in the PC-98's own text cells; the
        // cells it covers are set in its header below.
        cellWidth = 8;
        cellHeight = 16;
        width = std::max(1, frame.width / cellWidth);
        height = std::max(1, frame.height / cellHeight);
    }
    ChafaCanvasConfig* config = chafa_.chafa_canvas_config_new();
    chafa_.chafa_canvas_config_set_geometry(config, width, height);
    chafa_.chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_.chafa_canvas_config_set_pixel_mode(config, pixelMode(mode_));
    chafa_.chafa_canvas_config_set_canvas_mode(config, canvasMode(chafa_, info_, mode_));
    chafa_.chafa_canvas_config_set_symbol_map(config, symbols_);
    ChafaCanvas* canvas = chafa_.chafa_canvas_new(config);
    chafa_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, source->rgb.data(), source->width, source->height,
                                        source->width * 3);
    if (mode_ == TerminalMode::Symbols) drawText(canvas, frame, width, height);
    GString* printed = chafa_.chafa_canvas_print(canvas, info_);
    std::string out(printed->str, printed->len);
    if (mode_ == TerminalMode::Iterm2) coverCells(out, place.columns, place.rows);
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
