#include "shell/analyser_tap.h"

#include <algorithm>
#include <memory>

#include "dsp/tapring.h"
#include "params/instance.h"

oeq::TapRing* tapInput(Plugin* pl, const float* l, const float* r, uint32_t frames) {
    oeq::TapRing* tap = pl->tapLive.load(std::memory_order_acquire);
    if (!tap || !tap->putInput(l, r, frames)) return nullptr;
    return tap;
}

void tapOutput(oeq::TapRing* tap, const float* l, const float* r, uint32_t frames) {
    if (tap) tap->putOutput(l, r, frames);
}

size_t readTap(Plugin* pl, bool on, float* in, float* out, size_t max, double& rate) {
    if (!on) {
        tapOff(pl);
        return 0;
    }
    if (!pl->tapRing) {
        pl->tapRing = std::make_unique<oeq::TapRing>(TAP_FRAMES);
    }
    oeq::TapRing* tap = pl->tapRing.get();
    if (!pl->tapLive.load(std::memory_order_relaxed)) {
        tap->skip(); // frames of an earlier period are stale
        pl->tapLive.store(tap, std::memory_order_release);
    }
    rate = pl->sampleRate;
    return tap->read(in, out, uint32_t(std::min<size_t>(max, UINT32_MAX)));
}

void tapOff(Plugin* pl) {
    pl->tapLive.store(nullptr, std::memory_order_release);
}
