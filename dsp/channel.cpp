// Channel processing. The work is split in two: a scalar control pass over the host
// samples (smoothing updates, redesigns, the high-band crossfade, the bypass ramp), and
// the inner loop (kernel.cpp) over runs of samples between coefficient changes. A run
// ends just before any sample whose control step would redesign a section, so every
// sample is filtered with exactly the coefficients it would see one sample at a time.
#include "dsp/channel.h"

#include <algorithm>
#include <cmath>

#include "dsp/halfband.h"

namespace oeq {

namespace {
bool sameSetting(const Setting& a, const Setting& b) {
    for (int k = 0; k < 5; ++k)
        if (a.gain[k] != b.gain[k]) return false;
    for (int k = 0; k < 3; ++k)
        if (a.q[k] != b.q[k] || a.freq[k] != b.freq[k]) return false;
    return a.low == b.low && a.high == b.high && a.range == b.range && a.on == b.on;
}

bool sameShape(const Band& a, const Band& b) {
    return a.freq == b.freq && a.q == b.q && a.kind == b.kind;
}
} // namespace

Channel::Channel() : kernel_(segmentKernel(2)) {
    designRate_.prepare(innerRate);
    halfbandTaps(); // builds the shared tables here, on the main thread
}

void Channel::prepare(double r) {
    factor = r < 80000 ? 2 : 1; // a rate that is not a number gives 1
    rate = r;
    innerRate = factor * r;
    designRate_.prepare(innerRate); // the tables designs at this rate share
    up.assign(254, 0.0);
    down.assign(254, 0.0);
    dry.assign(factor == 2 ? 64 : 1, 0.0);
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    std::fill(odd_, odd_ + 64, 0.0);
    upPos = downPos = dryPos = oddPos_ = 0;
    countdown = 0;
    ready = false;
    haveTargets_ = false;
    kernel_ = segmentKernel(2);
}

void Channel::reset(const Setting& s) {
    clearHistory();
    snap(s);
}

void Channel::designBand(int k) {
    design(bq[k], Band{std::exp(cur[k][0]), std::exp(cur[k][1]), cur[k][2], Bell}, designRate_);
}

// A high section takes its slot's band with the smoothed high gain (the band's own gain
// is not used).
void Channel::designHigh(int slot) {
    Band b = hiBand[slot];
    b.gain = cur[4][2];
    design(hi[slot], b, designRate_);
}

void Channel::snap(const Setting& s) {
    Band b[5];
    bands(s, b);
    for (int k = 0; k < 5; ++k) {
        cur[k][0] = std::log(b[k].freq);
        cur[k][1] = std::log(b[k].q);
        cur[k][2] = b[k].gain;
    }
    fade = 0;
    hiBand[0] = hiBand[1] = b[4];
    onRamp = s.on ? 1 : 0;
    for (int k = 0; k < 4; ++k) designBand(k);
    designHigh(0);
    designHigh(1);
    ready = true;
}

// True when every section state is finite. Inputs are guarded, so the sections are the
// only place a non-finite value can arise, and they hold any that reached the delay
// lines (a section's output is its own y1).
bool Channel::stateFinite() const {
    double sum = 0;
    for (const Biquad& b : bq) sum += b.x1 + b.x2 + b.y1 + b.y2;
    for (const Biquad& b : hi) sum += b.x1 + b.x2 + b.y1 + b.y2;
    return sum - sum == 0; // inf - inf and NaN - NaN are NaN; overflow of the sum is harmless
}

void Channel::clearHistory() {
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    std::fill(up.begin(), up.end(), 0.0);
    std::fill(down.begin(), down.end(), 0.0);
    std::fill(dry.begin(), dry.end(), 0.0);
    std::fill(odd_, odd_ + 64, 0.0);
}

void Channel::targets(const Setting& s) {
    if (!haveTargets_ || !sameSetting(s, lastSetting_)) {
        Band b[5];
        bands(s, b);
        for (int k = 0; k < 4; ++k) {
            tgt_[k][0] = std::log(b[k].freq);
            tgt_[k][1] = std::log(b[k].q);
            tgt_[k][2] = b[k].gain;
        }
        tgt_[4][2] = b[4].gain;
        hiTarget_ = b[4];
        lastSetting_ = s;
        haveTargets_ = true;
    }
    // The high band glides only in gain; its frequency and Q never move.
    tgt_[4][0] = cur[4][0];
    tgt_[4][1] = cur[4][1];
    moving_ = false;
    for (int k = 0; k < 5; ++k)
        for (int v = 0; v < 3; ++v) moving_ |= tgt_[k][v] != cur[k][v];
}

bool Channel::smoothingDue() const {
    return countdown <= 0 && moving_;
}

bool Channel::crossfadeDue() const {
    return fadeDir == 0 && !sameShape(hiTarget_, hiBand[fade >= 1 ? 1 : 0]);
}

// The control step of one host sample: smoothing update (every 16 internal samples),
// crossfade, bypass ramp. Yields the crossfade position and the bypass mix weight.
void Channel::control(double alpha, double d, double B, double& fadeAt, double& mixAt) {
    if (countdown <= 0) {
        countdown = 16 / factor - 1;
        if (moving_) {
            moving_ = false;
            for (int k = 0; k < 5; ++k) {
                bool changed = false;
                for (int v = 0; v < 3; ++v) {
                    const double t = tgt_[k][v], c = cur[k][v];
                    if (t != c) {
                        cur[k][v] = std::fabs(t - c) < 1e-6 ? t : c + (t - c) * alpha;
                        changed = true;
                        moving_ |= cur[k][v] != t;
                    }
                }
                if (!changed) continue;
                if (k < 4) {
                    designBand(k);
                } else if (sameShape(hiBand[0], hiBand[1])) {
                    // Both slots hold the same band (always, outside a crossfade): one
                    // design serves both.
                    designHigh(0);
                    hi[1].b0 = hi[0].b0, hi[1].b1 = hi[0].b1, hi[1].b2 = hi[0].b2;
                    hi[1].a1 = hi[0].a1, hi[1].a2 = hi[0].a2;
                } else {
                    designHigh(0);
                    designHigh(1);
                }
            }
        }
    } else {
        --countdown;
    }

    if (fadeDir == 0) {
        const int a = fade >= 1 ? 1 : 0;
        if (!sameShape(hiTarget_, hiBand[a])) {
            const int o = 1 - a;
            hiBand[o] = hiTarget_;
            designHigh(o);
            fadeDir = fade < 1 ? 1 : -1;
        }
    } else {
        const double p = fade + fadeDir * d;
        if (p > 0 && p < 1) {
            fade = p;
        } else if (p >= 1) {
            fade = 1;
            if (fadeDir == 1) fadeDir = 0;
        } else {
            fade = 0;
            if (fadeDir == -1) fadeDir = 0;
        }
    }
    fadeAt = fade;

    if (onRamp > B)
        onRamp = std::fmax(onRamp - d, B);
    else if (onRamp < B)
        onRamp = std::fmin(onRamp + d, B);
    mixAt = onRamp * onRamp * (3 - 2 * onRamp); // smoothstep
}

void Channel::process(float* buf, int n, const Setting& s) {
    if (!ready) snap(s);
    // Bad-input guard: a history that went non-finite (it cannot through the input guard
    // below, but a recursive section must never stay poisoned) is cleared to silence.
    if (!stateFinite()) clearHistory();
    targets(s);

    // Smoothing: one update every 16 internal samples with a 20 ms time constant. Bypass
    // and crossfade ramps: 20 ms for a full travel.
    const double alpha = 1 - std::exp(-16 / (0.02 * innerRate));
    const double B = s.on ? 1 : 0;
    const double d = 1 / (0.02 * rate);

    const HalfbandTaps& taps = halfbandTaps();
    const SegmentState st{bq,          hi,       taps.even, taps.centre, up.data(), &upPos,
                          down.data(), &downPos, odd_,      &oddPos_,    factor};
    double x[SEG_MAX], fadeAt[SEG_MAX], mixAt[SEG_MAX], dr[SEG_MAX], wet[SEG_MAX];
    for (int i = 0; i < n;) {
        int len = 0;
        const bool settled = !moving_ && onRamp == B && !crossfadeDue() && fadeDir == 0;
        if (settled) {
            // Settled: nothing glides, fades or ramps for the rest of the block; only the
            // smoothing countdown (period 16 / factor host samples) runs on.
            len = std::min(n - i, SEG_MAX);
            const int period = 16 / factor;
            const int c = std::max(countdown, 0) - len % period;
            countdown = c < 0 ? c + period : c;
            const double m = onRamp * onRamp * (3 - 2 * onRamp);
            for (int k = 0; k < len; ++k) fadeAt[k] = fade, mixAt[k] = m;
        } else {
            // The run ends before the next sample that would change a coefficient.
            do {
                control(alpha, d, B, fadeAt[len], mixAt[len]);
                ++len;
            } while (i + len < n && len < SEG_MAX && !smoothingDue() && !crossfadeDue());
        }

        // Non-finite input samples (NaN, +/-inf) enter as silence, so they cannot poison
        // the recursive sections for the rest of the session. The dry path's 64-entry
        // line delays by the 63 samples of the half-band pair.
        if (factor == 2) {
            double* line = dry.data();
            int p = dryPos;
            for (int k = 0; k < len; ++k) {
                const float v = buf[i + k];
                const double xv = std::fabs(v) <= 3.4028234663852886e38f ? v : 0.0f;
                x[k] = xv;
                line[p] = xv;
                p = (p + 1) & 63;
                dr[k] = line[p];
            }
            dryPos = p;
        } else {
            for (int k = 0; k < len; ++k) {
                const float v = buf[i + k];
                x[k] = std::fabs(v) <= 3.4028234663852886e38f ? v : 0.0f; // false for NaN
                dr[k] = x[k];
            }
        }
        kernel_(st, x, fadeAt, wet, len);
        if (settled && mixAt[0] >= 1) {
            for (int k = 0; k < len; ++k) buf[i + k] = static_cast<float>(wet[k]);
        } else {
            for (int k = 0; k < len; ++k) {
                const double m = mixAt[k];
                const double out = m >= 1 ? wet[k] : m <= 0 ? dr[k] : dr[k] + (wet[k] - dr[k]) * m;
                buf[i + k] = static_cast<float>(out);
            }
        }
        i += len;
    }
}

} // namespace oeq
