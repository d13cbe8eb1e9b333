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
// The half-band passes read their lines in wide loads at any offset, each spanning
// several of the stores that just wrote them (the input conversion, the sections' output
// one sample at a time). A load that overlaps a store still waiting to be written to the
// cache cannot take its value from it and waits for the store; the waits pile up where
// a short block reads only fresh values. Letting the stores drain first costs less.
inline void settleStores() {
#ifndef __SANITIZE_THREAD__ // a fence for speed alone, which ThreadSanitizer does not model
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
}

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

Channel::Channel()
    : chain_{chainKernel(2, 1), chainKernel(2, 2)}, up_(interpolator(2)), down_(decimator(2)),
      toDouble_(inputConverter(2)), toFloat_(outputConverter(2)) {
    designRate_.prepare(innerRate);
    halfbandTaps();                          // builds the shared tables here, on the main thread
    for (auto& v : lnFQ_) v[0] = v[1] = NAN; // no design yet: the first takes exp
}

void Channel::prepare(double r) {
    mate_ = nullptr;
    factor = r < 80000 ? 2 : 1; // a rate that is not a number gives 1
    rate = r;
    innerRate = factor * r;
    designRate_.prepare(innerRate); // the tables designs at this rate share
    std::fill(lines.begin(), lines.end(), 0.0);
    lineFill = LINE_KEEP;
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    countdown = 0;
    ready = false;
    haveTargets_ = false;
    useKernel(2);
}

void Channel::reset(const Setting& s) {
    mate_ = nullptr;
    clearHistory();
    snap(s);
}

// Written field by field into b: a band returned whole and copied is read back in wider
// pieces than it was stored, which stalls.
void Channel::bellOf(int k, Band& b) {
    for (int v = 0; v < 2; ++v) { // exp only for a value that moved
        if (lnFQ_[k][v] != cur[k][v]) {
            lnFQ_[k][v] = cur[k][v];
            fq_[k][v] = std::exp(cur[k][v]);
        }
    }
    b.freq = fq_[k][0], b.q = fq_[k][1], b.gain = cur[k][2], b.kind = Bell;
}

void Channel::designBand(int k) {
    Band b;
    bellOf(k, b);
    design(bq[k], b, designRate_, shape_[k]);
}

// The sections of the bands in `which` (bits 0..3: low and mid bands, bit 4: the high
// band's first slot, and its second with it), side by side.
void Channel::designBands(unsigned which) {
    Biquad* q[5];
    Band* const b = batch_; // (a member: an array of bands here would be zeroed every time)
    DesignShape* sh[5];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (!(which & (1u << k))) continue;
        q[n] = &bq[k], sh[n] = &shape_[k];
        bellOf(k, b[n]);
        ++n;
    }
    const bool high = (which & 16u) != 0, highBell = high && hiBand[0].kind == Bell;
    if (highBell) {
        q[n] = &hi[0], sh[n] = &hiShape_[0];
        b[n].freq = hiBand[0].freq, b[n].q = hiBand[0].q, b[n].gain = cur[4][2];
        b[n].kind = Bell;
        ++n;
    }
    if (high && !highBell) { // a shelf: designed alongside the bells
        Band& s = b[4];
        s = hiBand[0];
        s.gain = cur[4][2];
        designBells(q, b, designRate_, sh, n, lanes_, &hi[0], &s, &hiShape_[0]);
    } else if (n > 0) {
        designBells(q, b, designRate_, sh, n, lanes_);
    }
    if (!high) return;
    if (sameShape(hiBand[0], hiBand[1])) {
        // Both slots hold the same band (always, outside a crossfade): one design serves
        // both.
        hi[1].b0 = hi[0].b0, hi[1].b1 = hi[0].b1, hi[1].b2 = hi[0].b2;
        hi[1].a1 = hi[0].a1, hi[1].a2 = hi[0].a2;
    } else {
        designHigh(1);
    }
}

// A high section takes its slot's band with the smoothed high gain (the band's own gain
// is not used).
void Channel::designHigh(int slot) {
    Band b = hiBand[slot];
    b.gain = cur[4][2];
    design(hi[slot], b, designRate_, hiShape_[slot]);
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
    haveTargets_ = false; // cur moved: the next block works out its targets afresh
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
    // Four sums side by side, so the additions do not wait on one another.
    double s[4] = {0, 0, 0, 0};
    auto add = [&s](const Biquad& b) { s[0] += b.x1, s[1] += b.x2, s[2] += b.y1, s[3] += b.y2; };
    for (const Biquad& b : bq) add(b);
    for (const Biquad& b : hi) add(b);
    const double sum = (s[0] + s[1]) + (s[2] + s[3]);
    return sum - sum == 0; // inf - inf and NaN - NaN are NaN; overflow of the sum is harmless
}

void Channel::clearHistory() {
    for (auto& b : bq) b.clearState();
    for (auto& b : hi) b.clearState();
    std::fill(lines.begin(), lines.end(), 0.0);
    lineFill = LINE_KEEP;
}

void Channel::targets(const Setting& s) {
    const bool same = haveTargets_ && sameSetting(s, lastSetting_);
    // The setting of the last block, reached: nothing moves (cur holds the targets).
    if (same && !moving_) return;
    if (!same) {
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
            unsigned bells = 0; // the bands to redesign (bit 4: the high band)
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
                if (changed) bells |= 1u << k;
            }
            designBands(bells);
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

// What every block does before its samples: a first block snaps, a poisoned history is
// cleared, the block's targets are set.
void Channel::begin(const Setting& s) {
    if (!ready) snap(s);
    // Bad-input guard: a history that went non-finite (it cannot through the input guard
    // below, but a recursive section must never stay poisoned) is cleared to silence.
    if (!stateFinite()) clearHistory();
    targets(s);
}

void Channel::process(float* buf, int n, const Setting& s) {
    mate_ = nullptr;
    begin(s);
    Channel* ch[1] = {this};
    run<1>(ch, &buf, n, s);
}

// Two channels whose control state is the same make the same control steps with the same
// setting: the same glides, redesigns, crossfade and ramp, sample for sample. Their
// targets are equal once both have begun the block with one setting.
bool Channel::inStep(const Channel& l, const Channel& r) {
    if (l.factor != r.factor || l.rate != r.rate || l.level_ != r.level_ ||
        l.designRate_.fs != r.designRate_.fs || l.countdown != r.countdown || l.fade != r.fade ||
        l.fadeDir != r.fadeDir || l.onRamp != r.onRamp || !sameShape(l.hiBand[0], r.hiBand[0]) ||
        !sameShape(l.hiBand[1], r.hiBand[1]))
        return false;
    for (int k = 0; k < 5; ++k)
        for (int v = 0; v < 3; ++v)
            if (l.cur[k][v] != r.cur[k][v]) return false;
    auto sameCoefficients = [](const Biquad& a, const Biquad& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    for (int k = 0; k < 4; ++k)
        if (!sameCoefficients(l.bq[k], r.bq[k])) return false;
    return sameCoefficients(l.hi[0], r.hi[0]) && sameCoefficients(l.hi[1], r.hi[1]);
}

// Takes l's control state after a block run for both: what this channel's own control
// steps would have produced.
void Channel::follow(const Channel& l) {
    for (int k = 0; k < 5; ++k)
        for (int v = 0; v < 3; ++v) cur[k][v] = l.cur[k][v];
    moving_ = l.moving_;
    countdown = l.countdown;
    fade = l.fade;
    fadeDir = l.fadeDir;
    onRamp = l.onRamp;
    hiBand[0] = l.hiBand[0];
    hiBand[1] = l.hiBand[1];
    auto coefficients = [](Biquad& to, const Biquad& from) {
        to.b0 = from.b0, to.b1 = from.b1, to.b2 = from.b2, to.a1 = from.a1, to.a2 = from.a2;
    };
    for (int k = 0; k < 4; ++k) coefficients(bq[k], l.bq[k]);
    coefficients(hi[0], l.hi[0]);
    coefficients(hi[1], l.hi[1]);
}

void Channel::processPair(Channel& l, Channel& r, float* bl, float* br, int n, const Setting& s) {
    // Two channels that ran together as this pair in their last block, and were not
    // touched since, are still in step: the same setting keeps them so, and r's own
    // targets are not needed (the block runs on l's control steps).
    const bool paired = &l != &r && l.mate_ == &r && r.mate_ == &l;
    l.begin(s);
    if (paired) {
        if (!r.stateFinite()) r.clearHistory(); // the bad-input guard of begin
    } else {
        r.begin(s);
        if (!inStep(l, r)) {
            l.mate_ = r.mate_ = nullptr;
            Channel* a[1] = {&l};
            Channel* b[1] = {&r};
            run<1>(a, &bl, n, s);
            run<1>(b, &br, n, s);
            return;
        }
    }
    Channel* ch[2] = {&l, &r};
    float* buf[2] = {bl, br};
    if (run<2>(ch, buf, n, s)) {
        r.follow(l);
    } else { // no control step ran: of the control state only the countdown moved
        r.countdown = l.countdown;
        r.moving_ = l.moving_;
    }
    // r's targets were not worked out for this block; its next own block does that.
    r.haveTargets_ = false;
    l.mate_ = &r;
    r.mate_ = &l;
}

// The samples of one block for C channels in step (C is 1 or 2): the control steps of
// ch[0] serve all of them.
template <int C> bool Channel::run(Channel* const* ch, float* const* buf, int n, const Setting& s) {
    Channel& c0 = *ch[0];
    // Smoothing: one update every 16 internal samples with a 20 ms time constant. Bypass
    // and crossfade ramps: 20 ms for a full travel.
    // alpha and d are worked out at the first sample that needs them (settled blocks do not).
    double alpha = -1, d = 0;
    const double B = s.on ? 1 : 0;

    const HalfbandTaps& taps = halfbandTaps();
    SegmentState st[C];
    for (int c = 0; c < C; ++c) {
        Channel& h = *ch[c];
        double* line = h.lines.data();
        st[c] = SegmentState{h.bq,
                             h.hi,
                             taps.fold,
                             taps.centre,
                             line,
                             line + LINE_CAP,
                             line + 2 * LINE_CAP,
                             &h.lineFill,
                             h.factor};
    }
    // A batch of up to SEG_MAX host samples at a time: the inputs converted and (at twice
    // the host rate) interpolated whole, the sections run by runs that end just before a
    // sample whose control step changes a coefficient, then the batch decimated whole.
    double x[C][SEG_MAX], wet[C][SEG_MAX], ue[C][SEG_MAX], uo[C][SEG_MAX];
    const double* xs[C]; // each channel's input for the kernel
    const double* dr[C]; // and its dry signal
    const double* in0[C];
    const double* in1[C];
    double* out[C];
    const SegmentState* sp[C];
    for (int c = 0; c < C; ++c) sp[c] = &st[c];
    double fadeAt[SEG_MAX], mixAt[SEG_MAX];
    bool controlled = false;
    const ChainKernel chainRun = c0.chain_[C - 1];
    for (int i0 = 0; i0 < n;) {
        const int batch = std::min(n - i0, SEG_MAX);

        // Non-finite input samples (NaN, +/-inf) enter as silence, so they cannot poison
        // the recursive sections for the rest of the session. At twice the host rate the
        // input goes straight to the end of the interpolator's line, which holds the 63
        // samples before it: the dry path, delayed by the 63 samples of the half-band
        // pair, reads it there.
        for (int c = 0; c < C; ++c) {
            double* xc = x[c];
            if (c0.factor == 2) {
                makeRoom(st[c], batch);
                xc = ch[c]->lines.data() + ch[c]->lineFill;
            }
            c0.toDouble_(buf[c] + i0, xc, batch);
            xs[c] = xc;
            dr[c] = c0.factor == 2 ? xc - LINE_KEEP : xc;
        }
        if (c0.factor == 2) {
            settleStores();
            for (int c = 0; c < C; ++c) c0.up_(st[c], xs[c], ue[c], uo[c], batch);
        }

        // While the equaliser is settled fully in circuit the dry signal is not heard.
        bool wetOnly = true;
        for (int i = 0; i < batch;) {
            int len = 0;
            const bool settled =
                !c0.moving_ && c0.onRamp == B && !c0.crossfadeDue() && c0.fadeDir == 0;
            double* const fa = fadeAt + i;
            if (settled) {
                // Settled: nothing glides, fades or ramps for the rest of the batch; only
                // the smoothing countdown (period 16 / factor host samples) runs on.
                len = batch - i;
                const int period = 16 / c0.factor;
                const int cd = std::max(c0.countdown, 0) - len % period;
                c0.countdown = cd < 0 ? cd + period : cd;
                const double m = c0.onRamp * c0.onRamp * (3 - 2 * c0.onRamp);
                // Settled, the crossfade sits at one end, and the kernel then reads only
                // the first and last position.
                if (c0.fade > 0 && c0.fade < 1)
                    std::fill(fa, fa + len, c0.fade);
                else
                    fa[0] = fa[len - 1] = c0.fade;
                if (m < 1) {
                    std::fill(mixAt + i, mixAt + i + len, m); // read only when the dry is heard
                    wetOnly = false;
                } else if (!wetOnly) {
                    std::fill(mixAt + i, mixAt + i + len, m);
                } else {
                    mixAt[i] = m;
                }
            } else {
                // The run ends before the next sample that would change a coefficient.
                controlled = true;
                if (alpha < 0) {
                    alpha = 1 - std::exp(-16 / (0.02 * c0.innerRate));
                    d = 1 / (0.02 * c0.rate);
                }
                do {
                    c0.control(alpha, d, B, fa[len], mixAt[i + len]);
                    ++len;
                    // Until the next smoothing update, while no crossfade or ramp runs or
                    // is due, a control step only counts down: those steps at once.
                    if (c0.countdown > 0 && c0.fadeDir == 0 && c0.onRamp == B &&
                        !c0.crossfadeDue()) {
                        const int k = std::min(c0.countdown, batch - i - len);
                        std::fill(fa + len, fa + len + k, c0.fade);
                        std::fill(mixAt + i + len, mixAt + i + len + k, mixAt[i + len - 1]);
                        c0.countdown -= k;
                        len += k;
                    }
                } while (i + len < batch && !c0.smoothingDue() && !c0.crossfadeDue());
                if (wetOnly) { // the runs before this one were wet only: their weights
                    for (int k = 0; k < i; ++k) mixAt[k] = 1;
                    wetOnly = false;
                }
            }
            for (int c = 0; c < C; ++c) {
                if (c0.factor == 2) {
                    in0[c] = ue[c] + i;
                    in1[c] = uo[c] + i;
                } else {
                    in0[c] = in1[c] = xs[c] + i;
                }
                out[c] = wet[c] + i;
            }
            chainRun(st[0], sp, in0, in1, fa, out, i, len);
            i += len;
        }
        if (c0.factor == 2) {
            settleStores();
            for (int c = 0; c < C; ++c) c0.down_(st[c], wet[c], batch);
        }

        for (int c = 0; c < C; ++c) {
            float* o = buf[c] + i0;
            const double* w = wet[c];
            const double* drc = dr[c];
            if (wetOnly) {
                c0.toFloat_(w, o, batch);
            } else {
                for (int k = 0; k < batch; ++k) {
                    const double m = mixAt[k];
                    const double v = m >= 1 ? w[k] : m <= 0 ? drc[k] : drc[k] + (w[k] - drc[k]) * m;
                    o[k] = static_cast<float>(v);
                }
            }
        }
        i0 += batch;
    }
    return controlled;
}

} // namespace oeq
