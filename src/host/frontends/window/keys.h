#pragma once
// Keys pressed and text typed in the window as the bytes a DOS program reads.
#include <string>
#include <string_view>

namespace host {

// What a key pressed in the window means: the bytes the PC-98 key gives
// (pc98_keys.h), STOP, or full screen on or off. Keys that type text come as
// text (textKeyBytes); this covers the rest.
struct WindowKey {
    enum class Action { Type, Stop, ToggleFullscreen };
    Action action = Action::Type;
    std::string_view bytes;  // for Type; empty for a key that gives nothing
};
#ifdef PIXVU_HAVE_SDL2
WindowKey windowKey(int sdlKeycode, unsigned sdlModifiers);
// Shift, Ctrl, Alt and their kin, which type nothing by themselves.
bool isModifierKey(int sdlKeycode);
#endif

// Typed text as the bytes a DOS program reads: ASCII as it is, other
// characters in Shift-JIS; what Shift-JIS cannot say is dropped.
std::string textKeyBytes(const std::string& utf8);

}  // namespace host
