#include "dsp/channel.h"

#include <algorithm>
#include <cmath>

#include "dsp/halfband.h"

namespace oeq {

void Channel::prepare(double r) {
    factor = r < 80000 ? 2 : 1; // a rate that is not a number gives 1
    rate = r;
    innerRate = factor * r;
    up.assign(254, 0.0);
    down.assign(254, 0.0);
    dry.assign(factor == 2 ? 64 : 1, 0.0);
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    upPos = downPos = dryPos = 0;
    countdown = 0;
    ready = false;
}

void Channel::reset(const Setting& s) {
    clearHistory();
    snap(s);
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
    for (int k = 0; k < 4; ++k)
        design(bq[k], Band{std::exp(cur[k][0]), std::exp(cur[k][1]), cur[k][2], Bell}, innerRate);
    for (int i = 0; i < 2; ++i) {
        Band hb = hiBand[i];
        hb.gain = cur[4][2];
        design(hi[i], hb, innerRate);
    }
    ready = true;
}

// True when every section state and delay line holds finite numbers. One sum per block:
// a single non-finite entry makes the sum non-finite.
bool Channel::stateFinite() const {
    double sum = 0;
    for (const Biquad& b : bq) sum += b.x1 + b.x2 + b.y1 + b.y2;
    for (const Biquad& b : hi) sum += b.x1 + b.x2 + b.y1 + b.y2;
    for (double v : up) sum += v;
    for (double v : down) sum += v;
    for (double v : dry) sum += v;
    return sum - sum == 0; // inf - inf and NaN - NaN are NaN; overflow of the sum is harmless
}

void Channel::clearHistory() {
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    std::fill(up.begin(), up.end(), 0.0);
    std::fill(down.begin(), down.end(), 0.0);
    std::fill(dry.begin(), dry.end(), 0.0);
}

void Channel::process(float* buf, int n, const Setting& s) {
    if (!ready) snap(s);
    // Bad-input guard: a history that went non-finite (it cannot through the input guard
    // below, but a recursive section must never stay poisoned) is cleared to silence.
    if (!stateFinite()) clearHistory();

    Band b[5];
    bands(s, b);
    double tgt[5][3];
    for (int k = 0; k < 4; ++k) {
        tgt[k][0] = std::log(b[k].freq);
        tgt[k][1] = std::log(b[k].q);
        tgt[k][2] = b[k].gain;
    }
    tgt[4][0] = cur[4][0];
    tgt[4][1] = cur[4][1];
    tgt[4][2] = b[4].gain;
    const Band hiTarget = b[4];

    const double alpha = 1 - std::exp(-16 / (0.02 * innerRate));
    const double B = s.on ? 1 : 0;
    const double d = 1 / (0.02 * rate);
    const std::vector<double>& h = halfband();
    const int D = factor == 2 ? 63 : 0;

    auto chain = [&](double u) {
        double r = bq[3].step(bq[2].step(bq[1].step(bq[0].step(u))));
        double y0 = hi[0].step(r), y1 = hi[1].step(r);
        if (fade <= 0) return y0;
        if (fade >= 1) return y1;
        return y0 + (y1 - y0) * fade;
    };

    for (int i = 0; i < n; ++i) {
        // Non-finite input samples (NaN, +/-inf) enter as silence, so they cannot poison
        // the recursive sections for the rest of the session.
        const double x = std::isfinite(buf[i]) ? buf[i] : 0.0;

        // Smoothing update every 16 internal samples.
        if (countdown <= 0) {
            countdown = 16 / factor - 1;
            for (int k = 0; k < 5; ++k) {
                bool changed = false;
                for (int v = 0; v < 3; ++v) {
                    double t = tgt[k][v], c = cur[k][v];
                    if (t != c) {
                        cur[k][v] = std::fabs(t - c) < 1e-6 ? t : c + (t - c) * alpha;
                        changed = true;
                    }
                }
                if (!changed) continue;
                if (k < 4) {
                    design(bq[k], Band{std::exp(cur[k][0]), std::exp(cur[k][1]), cur[k][2], Bell},
                           innerRate);
                } else {
                    for (int j = 0; j < 2; ++j) {
                        Band hb = hiBand[j];
                        hb.gain = cur[4][2];
                        design(hi[j], hb, innerRate);
                    }
                }
            }
        } else {
            --countdown;
        }

        // High-band crossfade between the two sections.
        if (fadeDir == 0) {
            int a = fade >= 1 ? 1 : 0;
            const Band& hb = hiBand[a];
            if (hiTarget.freq != hb.freq || hiTarget.q != hb.q || hiTarget.kind != hb.kind) {
                int o = 1 - a;
                hiBand[o] = hiTarget;
                Band db = hiTarget;
                db.gain = cur[4][2];
                design(hi[o], db, innerRate);
                fadeDir = fade < 1 ? 1 : -1;
            }
        } else {
            double p = fade + fadeDir * d;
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

        // Wet path.
        double wet;
        if (factor == 1) {
            wet = chain(x);
        } else {
            int j = upPos == 0 ? 126 : upPos - 1;
            up[j] = x;
            up[j + 127] = x;
            upPos = j;
            double v = 0, w = 0;
            for (int m = 0; m <= 63; ++m) v += h[2 * m] * up[j + m];
            for (int m = 0; m <= 62; ++m) w += h[2 * m + 1] * up[j + m];
            const double u0 = 2 * v, u1 = 2 * w;

            const double c0 = chain(u0);
            int k = downPos == 0 ? 126 : downPos - 1;
            down[k] = c0;
            down[k + 127] = c0;
            double acc = 0;
            for (int m = 0; m <= 126; ++m) acc += h[m] * down[k + m];
            wet = acc;
            const double c1 = chain(u1);
            int k2 = k == 0 ? 126 : k - 1;
            down[k2] = c1;
            down[k2 + 127] = c1;
            downPos = k2;
        }

        // Dry path, delayed to match.
        double dr = x;
        if (D == 63) {
            dry[dryPos] = x;
            if (dryPos <= 62) {
                dr = dry[dryPos + 1];
                ++dryPos;
            } else {
                dr = dry[0];
                dryPos = 0;
            }
        }

        // Relay bypass: smoothstep crossfade.
        if (onRamp > B)
            onRamp = std::fmax(onRamp - d, B);
        else if (onRamp < B)
            onRamp = std::fmin(onRamp + d, B);
        const double mw = onRamp * onRamp * (3 - 2 * onRamp);
        double out = mw >= 1 ? wet : mw <= 0 ? dr : dr + (wet - dr) * mw;
        buf[i] = static_cast<float>(out);
    }
}

} // namespace oeq
