// X11.h — the application's X11 connection, for the pixels the screen path puts and the few
// window-manager questions the forms ask.
#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace formkit {

// The toolkit's own connection. Null on every other window system, or with no application.
xcb_connection_t* X11Connection();
// The atom of `name`, made if need be. 0 (None) when the server gives no answer.
std::uint32_t X11Atom(xcb_connection_t* c, const char* name);

} // namespace formkit
