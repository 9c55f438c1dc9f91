// Counts a program's frames where they are shown: loaded with LD_PRELOAD, it stands in front of
// glXSwapBuffers and writes "FRAME SECONDS" (seconds since the first swap) to the file named by
// SWAP_COUNT_FILE after every swap. Used by bench/peer/peer_fps.sh to time another game's
// frames the way render_bench times ours.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*swap_fn)(void*, unsigned long);

static swap_fn real_swap;
static FILE* out;
static long frames;
static double start;

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    if (!real_swap) {
        real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
        const char* file = getenv("SWAP_COUNT_FILE");
        out = fopen(file ? file : "/dev/null", "w");
        start = now();
    }
    real_swap(display, drawable);
    ++frames;
    if (out) {
        fprintf(out, "%ld %.6f\n", frames, now() - start);
        fflush(out);
    }
}
