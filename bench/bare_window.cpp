// A bare SDL + OpenGL window, as the game opens its own (src/platform/desktop/window.h): one
// clear and swap, then the same line the game writes, "[desktop] first frame shown N ms after
// the process started". desktop_bench starts it to measure what the game adds to the first
// frame over opening a window at all.
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/desktop/window.h"

namespace {

// Milliseconds since this process started, as the game reckons them (the kernel's start time).
double ms_since_process_start() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start_ticks = 0;
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q)
        if (*q == ' ' && ++field == 22) start_ticks = std::strtoull(q + 1, nullptr, 10);
    timespec now{};
    if (field != 22 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
            static_cast<double>(start_ticks) / hz) *
           1000.0;
}

}  // namespace

int main() {
    try {
        snow::desktop::Window window(
            {.width = 1280, .height = 720, .vsync = true, .title = "bare"});
        glClearColor(0.79f, 0.85f, 0.91f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window.swap();
        std::fprintf(stderr, "[desktop] first frame shown %.0f ms after the process started\n",
                     ms_since_process_start());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
