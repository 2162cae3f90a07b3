#ifdef PIXVU_HAVE_CHAFA

#include "host/frontends/terminal/chafa_library.h"

namespace host {

std::optional<ChafaLibraries> loadChafa(std::string& whyNot) {
    const Chafa* chafa = loadFunctions<Chafa>(whyNot);
    if (!chafa) return std::nullopt;
    const Glib* glib = loadFunctions<Glib>(whyNot);  // libchafa's own glib, loaded with it
    if (!glib) return std::nullopt;
    return ChafaLibraries{*chafa, *glib};
}

namespace {

struct EnvironmentBlock {
    explicit EnvironmentBlock(const std::vector<std::string>& variables) : texts(variables) {
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

}  // namespace

ChafaTermInfo* detectTermInfo(const Chafa& chafa, const std::vector<std::string>& variables) {
    EnvironmentBlock block(variables);
    return chafa.chafa_term_db_detect(chafa.chafa_term_db_get_default(), block.pointers.data());
}

ChafaTermSeq imageStart(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1;
    case TerminalMode::Sixel:
        return CHAFA_TERM_SEQ_BEGIN_SIXELS;
    case TerminalMode::Iterm2:
        return CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE;
    case TerminalMode::Symbols:
        break;
    }
    return CHAFA_TERM_SEQ_MAX;
}

std::vector<std::string> terminalKnownFor(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return {"TERM=xterm-kitty"};
    case TerminalMode::Sixel:
        return {"TERM=foot"};
    case TerminalMode::Iterm2:
        return {"TERM_PROGRAM=iTerm.app"};
    case TerminalMode::Symbols:
        break;
    }
    return {};
}

const char* modeName(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return "kitty";
    case TerminalMode::Sixel:
        return "sixel";
    case TerminalMode::Iterm2:
        return "iterm2";
    case TerminalMode::Symbols:
        break;
    }
    return "symbols";
}

TerminalMode bestTerminalMode(const Chafa& chafa, const std::vector<std::string>& terminalVariables) {
    ChafaTermInfo* info = detectTermInfo(chafa, terminalVariables);
    TerminalMode best = TerminalMode::Symbols;
    for (TerminalMode mode : {TerminalMode::Kitty, TerminalMode::Sixel, TerminalMode::Iterm2}) {
        if (chafa.chafa_term_info_have_seq(info, imageStart(mode))) {
            best = mode;
            break;
        }
    }
    chafa.chafa_term_info_unref(info);
    return best;
}

}  // namespace host

#endif
