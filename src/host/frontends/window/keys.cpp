#include "host/frontends/window/keys.h"

#include <cstddef>
#include <optional>

#include "host/base/pc98_keys.h"
#include "text/cp932.h"
#include "text/utf8.h"

#ifdef PIXVU_HAVE_SDL2
#include <SDL_keycode.h>
#endif

namespace host {

std::string textKeyBytes(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = text::decodeUtf8(utf8, i, c);
        if (length == 0) {
            ++i;
            continue;
        }
        unsigned char shiftJis[2];
        if (c < 0x80) {
            if (c >= 0x20 && c < 0x7F) bytes += static_cast<char>(c);
        } else if (const int made = text::cp932::encode(c, shiftJis); made > 0) {
            bytes.append(reinterpret_cast<const char*>(shiftJis), static_cast<std::size_t>(made));
        }
        i += length;
    }
    return bytes;
}

#ifdef PIXVU_HAVE_SDL2

namespace {

// The host key an SDL keycode stands for; none for a key that types text.
std::optional<HostKey> sdlHostKey(int sdlKeycode) {
    switch (sdlKeycode) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return HostKey::Enter;
    case SDLK_ESCAPE: return HostKey::Escape;
    case SDLK_BACKSPACE: return HostKey::Backspace;
    case SDLK_TAB: return HostKey::Tab;
    case SDLK_UP: return HostKey::Up;
    case SDLK_DOWN: return HostKey::Down;
    case SDLK_LEFT: return HostKey::Left;
    case SDLK_RIGHT: return HostKey::Right;
    case SDLK_HOME: return HostKey::Home;
    case SDLK_END: return HostKey::End;
    case SDLK_PAGEUP: return HostKey::PageUp;
    case SDLK_PAGEDOWN: return HostKey::PageDown;
    case SDLK_INSERT: return HostKey::Insert;
    case SDLK_DELETE: return HostKey::Delete;
    case SDLK_KP_0: return HostKey::Keypad0;
    case SDLK_KP_PERIOD: return HostKey::KeypadDecimal;
    default:
        break;
    }
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return hostFunctionKey(sdlKeycode - SDLK_F1);
    if (sdlKeycode >= SDLK_F13 && sdlKeycode <= SDLK_F15) return hostFunctionKey(sdlKeycode - SDLK_F13 + 12);
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9) return hostKeypadDigit(sdlKeycode - SDLK_KP_1 + 1);
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return hostLetter(sdlKeycode - SDLK_a);
    return std::nullopt;
}

}  // namespace

WindowKey windowKey(int sdlKeycode, unsigned sdlModifiers) {
    // STOP and full screen are the window's own; the other keys are the PC-98's.
    if (sdlKeycode == SDLK_PAUSE) return {WindowKey::Action::Stop, {}};
    if ((sdlKeycode == SDLK_RETURN || sdlKeycode == SDLK_KP_ENTER) && (sdlModifiers & KMOD_ALT))
        return {WindowKey::Action::ToggleFullscreen, {}};
    const std::optional<HostKey> key = sdlHostKey(sdlKeycode);
    if (!key) return {};  // text keys come as text
    const HostKeyModifiers modifiers{.shift = (sdlModifiers & KMOD_SHIFT) != 0,
                                     .control = (sdlModifiers & KMOD_CTRL) != 0,
                                     .numLock = (sdlModifiers & KMOD_NUM) != 0};
    return {WindowKey::Action::Type, hostKeyBytes(*key, modifiers)};
}

bool isModifierKey(int sdlKeycode) {
    switch (sdlKeycode) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

#endif

}  // namespace host
