// open_window for a build without the desktop backend (SNOWHAUL_DESKTOP=OFF): there is none.
#include "app/window.h"

std::unique_ptr<Window> open_window(const WindowOptions&, snow::Log&, std::string* error) {
    *error = no_window_in_build;
    return nullptr;
}
