// A fixed amount of the equaliser core's work, for instruction counts (valgrind
// --tool=callgrind) that a shared machine's noise does not touch, and for CPU time: a
// stereo pair through processPair at 48 kHz in blocks of 256 frames, all five bands at
// non-zero gains.
// Usage: oeq_glide_count BLOCKS MODE [BLOCK]
//   MODE steady: nothing moves; gains: the five gains alternate between two distant
//   positions every block (so they glide the whole time); all: every gain, Q and mid
//   frequency does. BLOCK: frames per block (256). OEQ_KERNEL=0/1/2 picks the inner
//   loop's build. Prints the CPU time per stereo frame.
#include <xmmintrin.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/channel.h"

namespace {
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BLOCKS steady|gains|all [BLOCK]\n", argv[0]);
        return 2;
    }
    const int blocks = std::atoi(argv[1]);
    const bool gains = std::strcmp(argv[2], "gains") == 0, all = std::strcmp(argv[2], "all") == 0;
    const int block = argc > 3 ? std::atoi(argv[3]) : 256;
    if (blocks < 1 || block < 1) return 2;
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero, denormals-are-zero, as the plugin
    oeq::Channel l, r;
    l.prepare(48000);
    r.prepare(48000);
    oeq::Setting a, b;
    const double g[5] = {0.6, -0.4, 0.3, -0.7, 0.5};
    for (int k = 0; k < 5; ++k) a.gain[k] = g[k], b.gain[k] = g[k];
    if (gains || all)
        for (int k = 0; k < 5; ++k) a.gain[k] = -0.8, b.gain[k] = 0.8;
    if (all)
        for (int m = 0; m < 3; ++m) a.freq[m] = 0.1, b.freq[m] = 0.9, a.q[m] = 0.1, b.q[m] = 0.9;
    std::vector<float> bl(block), br(block);
    unsigned s = 1;
    double sum = 0;
    const double t0 = cpuSeconds();
    for (int i = 0; i < blocks; ++i) {
        for (int k = 0; k < block; ++k) {
            s = s * 1664525u + 1013904223u;
            bl[k] = float((s >> 8) / double(1 << 24) - 0.5);
            br[k] = bl[k] * 0.7f;
        }
        oeq::Channel::processPair(l, r, bl.data(), br.data(), block, (i & 1) ? a : b);
        sum += bl[0] + br[block - 1];
    }
    const double t = cpuSeconds() - t0;
    std::printf("%s: %.2f ns per stereo frame (CPU time; output sum %g)\n", argv[2],
                t * 1e9 / (double(blocks) * block), sum);
    return 0;
}
