/*
 * Carries each block's mono input and output sums from the audio thread to the editor through the
 * instance's tap ring. tapLive is the handoff: the main thread publishes the ring with a release
 * store, the audio thread loads it with acquire once per block, and storing null withdraws it.
 * tapPrepare and readTap create or replace the ring only on the main thread.
 */
#include "shell/analyser_tap.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dsp/tapring.h"
#include "editor/analyser.h"
#include "params/instance.h"

oeq::TapRing* tapInput(Plugin* pl, const float* l, const float* r, uint32_t frames) {
    oeq::TapRing* tap = pl->tapLive.load(std::memory_order_acquire);
    if (!tap || !tap->putInput(l, r, frames)) return nullptr;
    return tap;
}

void tapOutput(oeq::TapRing* tap, const float* l, const float* r, uint32_t frames) {
    if (tap) tap->putOutput(l, r, frames);
}

uint32_t tapFrames(double rate) {
    // A rate that is zero, negative, NaN or infinite gets the least room.
    if (!(rate > 0) || !std::isfinite(rate)) return TAP_FRAMES;
    const double frames = oeqgui::Analyser::windowFor(rate) + std::ceil(rate / 4);
    return uint32_t(std::fmax(TAP_FRAMES, std::fmin(frames, double(1u << 24))));
}

void tapPrepare(Plugin* pl) {
    if (!pl->tapRing || pl->tapRing->capacity() >= tapFrames(pl->sampleRate)) return;
    // The pointer is withdrawn before the reset destroys the old ring.
    pl->tapLive.store(nullptr, std::memory_order_release);
    pl->tapRing = std::make_unique<oeq::TapRing>(tapFrames(pl->sampleRate));
}

size_t readTap(Plugin* pl, bool on, float* in, float* out, size_t max, double& rate, bool* gap) {
    if (!on) {
        tapOff(pl);
        return 0;
    }
    if (!pl->tapRing) {
        pl->tapRing = std::make_unique<oeq::TapRing>(tapFrames(pl->sampleRate));
    }
    oeq::TapRing* tap = pl->tapRing.get();
    // The ring is cleared before it is published, so the audio thread starts on an empty ring.
    if (!pl->tapLive.load(std::memory_order_relaxed)) {
        tap->skip(); // frames of an earlier period are stale
        pl->tapLive.store(tap, std::memory_order_release);
    }
    rate = pl->sampleRate;
    // max is capped to fit the ring's 32-bit frame count.
    return tap->read(in, out, uint32_t(std::min<size_t>(max, UINT32_MAX)), gap);
}

void tapOff(Plugin* pl) {
    pl->tapLive.store(nullptr, std::memory_order_release);
}
