// The audio processing loop: one call per host block on the audio thread.
#include "shell/process.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "params/instance.h"
#include "params/traffic.h"
#include "shell/analyser_tap.h"

namespace {

// Input below this peak (single precision) counts as silent; at or above it wakes.
constexpr float IN_SILENCE = 1e-6f;
// Output below this peak counts as silent, so a ringing filter tail is not cut off.
constexpr double OUT_SILENCE = 3e-5;
// Seconds of consecutive silent blocks before filtering is suspended.
constexpr double IDLE_SECONDS = 2.0;
// Time constant of the output level glide, seconds.
constexpr double OUT_GLIDE = 0.02;

// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR, set for one block
// and restored on every path, so denormal filter tails cost nothing.
// (Writing MXCSR is slow; a host that runs its audio thread with both bits set, as many
// do, costs no write at all.)
class DenormalGuard {
public:
    DenormalGuard() : saved_(_mm_getcsr()), write_((saved_ & 0x8040u) != 0x8040u) {
        if (write_) _mm_setcsr(saved_ | 0x8040u);
    }
    ~DenormalGuard() {
        if (write_) _mm_setcsr(saved_);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_;
    bool write_; // the caller's mode lacks one of the bits
};

// Frames [from, from + frames) of every channel of b become zeros.
void zeroChannels(const clap_audio_buffer& b, uint32_t from, uint32_t frames) {
    for (uint32_t c = 0; c < b.channel_count; ++c) {
        if (b.data32) {
            if (float* d = b.data32[c]) std::fill(d + from, d + from + frames, 0.f);
        } else if (b.data64) {
            if (double* d = b.data64[c]) std::fill(d + from, d + from + frames, 0.0);
        }
    }
}

// Sample f of channel c of an input port as single precision; 0 when the host gave
// that channel no buffer (a null channel pointer) in either width.
inline float inSample(const clap_audio_buffer& b, uint32_t c, uint32_t f) {
    if (b.data32 && b.data32[c]) return b.data32[c][f];
    if (b.data64 && b.data64[c]) return float(b.data64[c][f]);
    return 0.f;
}

// The host's 32-bit buffers of the left and right input (the right is the left's for a
// mono port), or null when the port has no 32-bit buffer for them.
const float* in32(const clap_audio_buffer& in, uint32_t c) {
    if (in.channel_count == 0 || !in.data32) return nullptr;
    return in.data32[c < in.channel_count ? c : 0];
}

// The largest absolute value of p[0..n), four lanes at a time. A NaN sample does not
// count (maxps yields its second operand when either is NaN).
float peakAbs(const float* p, uint32_t n) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = a;
    uint32_t f = 0;
    for (; f + 8 <= n; f += 8) {
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(p + f), mask), a);
        b = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(p + f + 4), mask), b);
    }
    a = _mm_max_ps(a, b);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, a);
    float m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; f < n; ++f) m = std::max(m, std::fabs(p[f]));
    return m;
}

// Copies n samples from src to dst and returns the largest absolute value among them,
// four lanes at a time, in one pass. A NaN sample does not count.
float copyPeak(const float* src, float* dst, uint32_t n) {
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = a;
    uint32_t f = 0;
    for (; f + 8 <= n; f += 8) {
        const __m128 x = _mm_loadu_ps(src + f), y = _mm_loadu_ps(src + f + 4);
        _mm_storeu_ps(dst + f, x);
        _mm_storeu_ps(dst + f + 4, y);
        a = _mm_max_ps(_mm_and_ps(x, mask), a);
        b = _mm_max_ps(_mm_and_ps(y, mask), b);
    }
    a = _mm_max_ps(a, b);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, a);
    float m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; f < n; ++f) {
        dst[f] = src[f];
        m = std::max(m, std::fabs(src[f]));
    }
    return m;
}

// Copies frames [from, from + frames) of the input into the work buffers and returns
// their peak over both. Whether the input is stereo is the port's channel count alone:
// a host may hand both channels one buffer (a mono source on a stereo input), and then
// both work buffers receive it.
float copyInput(Plugin* pl, const clap_audio_buffer& in, uint32_t from, uint32_t frames) {
    float* l = pl->bufL.data();
    float* r = pl->bufR.data();
    bool hasData = (in.data32 || in.data64) && in.channel_count > 0;
    if (!hasData) {
        std::fill(l, l + frames, 0.f);
        std::fill(r, r + frames, 0.f);
        return 0.f;
    }
    const bool two = in.channel_count > 1;
    const float* sl = in32(in, 0);
    const float* sr = in32(in, 1);
    if (sl && !two) // a mono port: the right work buffer is not read (not stereo)
        return copyPeak(sl + from, l, frames);
    if (sl && sr) // the usual case: plain copies
        return std::max(copyPeak(sl + from, l, frames), copyPeak(sr + from, r, frames));
    const uint32_t rc = two ? 1 : 0;
    for (uint32_t f = 0; f < frames; ++f) { // 64-bit buffers or a null channel pointer
        l[f] = inSample(in, 0, from + f);
        r[f] = inSample(in, rc, from + f);
    }
    return std::max(peakAbs(l, frames), peakAbs(r, frames));
}

// Multiplies n samples in place by a constant gain in double precision, two at a time,
// and returns the largest absolute value of the results.
float scaleConstant(float* p, uint32_t n, double gain) {
    const __m128d g = _mm_set1_pd(gain);
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peak = _mm_setzero_ps();
    uint32_t f = 0;
    for (; f + 4 <= n; f += 4) {
        const __m128 v = _mm_loadu_ps(p + f);
        const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(v), g));
        const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), g));
        const __m128 out = _mm_movelh_ps(lo, hi);
        _mm_storeu_ps(p + f, out);
        peak = _mm_max_ps(_mm_and_ps(out, mask), peak);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peak);
    float m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; f < n; ++f) {
        p[f] = float(double(p[f]) * gain);
        m = std::max(m, std::fabs(p[f]));
    }
    return m;
}

// The output copy at unity gain, where the work buffers already hold the output: the
// copies into frames [from, from + frames) of the host's 32-bit buffers of the left and
// right (or the only) channel also find the output peak. Answers false, copying nothing,
// for any other layout (a 64-bit port, a null channel pointer, no channel), which goes
// the general way.
bool copyOutputUnity(Plugin* pl, const clap_audio_buffer& out, uint32_t from, uint32_t frames,
                     bool stereo, double& peak) {
    const uint32_t used = stereo ? 2 : 1;
    if (!out.data32 || out.channel_count < used) return false;
    for (uint32_t c = 0; c < out.channel_count; ++c)
        if (!out.data32[c]) return false;
    float m = copyPeak(pl->bufL.data(), out.data32[0] + from, frames);
    if (stereo) m = std::max(m, copyPeak(pl->bufR.data(), out.data32[1] + from, frames));
    for (uint32_t c = used; c < out.channel_count; ++c) // further channels repeat the left
        std::copy(pl->bufL.data(), pl->bufL.data() + frames, out.data32[c] + from);
    peak = m;
    return true;
}

// The work buffers into frames [from, from + frames) of the host's output channels.
void copyOutput(Plugin* pl, const clap_audio_buffer& out, uint32_t from, uint32_t frames,
                bool stereo) {
    for (uint32_t c = 0; c < out.channel_count; ++c) {
        const float* src = (c == 1 && stereo) ? pl->bufR.data() : pl->bufL.data();
        // A null channel pointer is skipped, as a port without buffers is.
        if (out.data32) {
            if (float* dst = out.data32[c]) std::copy(src, src + frames, dst + from);
        } else if (out.data64) {
            if (double* dst = out.data64[c])
                for (uint32_t f = 0; f < frames; ++f) dst[from + f] = double(src[f]);
        }
    }
}

// The Channels parameter's position (oeq::ChannelMode).
int channelMode(const Plugin* pl) {
    return switchPosition(pid::Channels, pl->param[pid::Channels].load());
}

void rebuildSetting(Plugin* pl) {
    pl->setting = pl->target();
    pl->outTarget = std::pow(10.0, pl->param[pid::Output].load() / 20.0);
    pl->silentSamples = 0;
}

// One slice of a block, steps 6 to 16: frames [from, from + frames) of the host's
// buffers, at most WORK_FRAMES of them. Each slice reads its input before it writes its
// output, and writes no frame outside its own, so buffers the host shares between
// inputs and outputs (in-place processing) are safe.
void runSlice(Plugin* pl, const clap_process* pr, uint32_t from, uint32_t frames) {
    // 6. Stereo only when both first ports have two channels or more.
    const clap_audio_buffer& in = pr->audio_inputs[0];
    const clap_audio_buffer& out = pr->audio_outputs[0];
    const bool stereo = in.channel_count > 1 && out.channel_count > 1;

    // 7. A changed value: the channels glide to the rebuilt setting.
    // (A plain load first: the exchange, a locked instruction, only when there is
    // something to take.)
    if (pl->dirty.load() && pl->dirty.exchange(false)) rebuildSetting(pl);
    // 8. A pending reset: cleared states, the setting without glide, the level at once.
    if (pl->resetPending.load() && pl->resetPending.exchange(false)) {
        pl->setting = pl->target();
        pl->ch[0].reset(pl->setting);
        pl->ch[1].reset(pl->setting);
        pl->router.reset(channelMode(pl));
        rebuildSetting(pl);
        pl->outGain = -1;
        pl->idle.store(false);
    }

    // While idle, a silent input is all there is to see: its peak, read straight from the
    // host's 32-bit buffers, and silence out (steps 9 to 12 with nothing to copy).
    if (pl->idle.load()) {
        const float* sl = in32(in, 0);
        const float* sr = in32(in, in.channel_count > 1 ? 1 : 0);
        const float peak = sl && sr ? std::max(peakAbs(sl + from, frames),
                                               sr == sl ? 0.f : peakAbs(sr + from, frames))
                                    : 1.f;
        if (peak < IN_SILENCE) {
            zeroChannels(out, from, frames);
            return;
        }
    }
    // 9. A private copy of the input, made before any output is written (in-place safe).
    // 10. Input peak over both work buffers.
    const float inPeak = copyInput(pl, in, from, frames);
    // The analyser's tap, only while an editor shows it: the input's mono sum.
    oeq::TapRing* tap =
        tapInput(pl, pl->bufL.data(), in.channel_count > 1 ? pl->bufR.data() : nullptr, frames);

    // 11. Input wakes an idle instance in this very slice.
    if (pl->idle.load() && inPeak >= IN_SILENCE) {
        pl->idle.store(false);
        pl->silentSamples = 0;
    }
    // 12. Still idle: silence out, the channels stand still.
    if (pl->idle.load()) {
        zeroChannels(out, from, frames);
        return;
    }

    // 13. The channels, timed for the load figure.
    auto t0 = std::chrono::steady_clock::now();
    // A stereo block goes through the part the Channels parameter chooses; a mono one
    // through the one channel, whatever the mode.
    if (stereo)
        pl->router.process(pl->ch, pl->bufL.data(), pl->bufR.data(), int(frames), pl->setting,
                           channelMode(pl));
    else
        pl->ch[0].process(pl->bufL.data(), int(frames), pl->setting);
    auto t1 = std::chrono::steady_clock::now();
    double spent = std::chrono::duration<double>(t1 - t0).count();
    double blockSeconds = frames / pl->sampleRate;
    pl->cpuLoad.store(0.9 * pl->cpuLoad.load() + 0.1 * (spent / blockSeconds));

    // 14. Output level: one-pole glide towards the target, 20 ms time constant.
    double gain = pl->outGain < 0 ? pl->outTarget : pl->outGain;
    double outPeak = 0;
    float* l = pl->bufL.data();
    float* r = pl->bufR.data();
    const double a = gain == pl->outTarget ? 0.0 : 1 - std::exp(-1 / (OUT_GLIDE * pl->sampleRate));
    bool copied = false;
    if (gain + (pl->outTarget - gain) * a == gain) {
        // The glide stands still (at the target, or where a step no longer changes the
        // gain): every frame of the slice takes this gain. At unity (0 dB) the samples
        // stand as they are, and step 15's copy finds the peak.
        if (gain == 1.0) copied = copyOutputUnity(pl, out, from, frames, stereo, outPeak);
        if (!copied) outPeak = scaleConstant(l, frames, gain);
        if (!copied && stereo) outPeak = std::max(outPeak, double(scaleConstant(r, frames, gain)));
    } else {
        for (uint32_t f = 0; f < frames; ++f) {
            gain += (pl->outTarget - gain) * a;
            l[f] = float(double(l[f]) * gain);
            outPeak = std::max(outPeak, std::fabs(double(l[f])));
            if (stereo) {
                r[f] = float(double(r[f]) * gain);
                outPeak = std::max(outPeak, std::fabs(double(r[f])));
            }
        }
    }
    pl->outGain = gain;

    // 15. Output copy into the host's buffers (done above at unity gain).
    if (!copied) copyOutput(pl, out, from, frames, stereo);
    tapOutput(tap, pl->bufL.data(), stereo ? pl->bufR.data() : nullptr, frames);

    // 16. Silence bookkeeping: two seconds of silent input and output suspend filtering.

    if (inPeak < IN_SILENCE && outPeak < OUT_SILENCE)
        pl->silentSamples += frames;
    else
        pl->silentSamples = 0;
    if (pl->silentSamples >= int64_t(IDLE_SECONDS * pl->sampleRate) && !pl->idle.load()) {
        pl->idle.store(true);
        pl->cpuLoad.store(0);
    }
}

// The block itself, steps 4 to 16 (pl_process runs 1 to 3). The block's events took
// effect at its start; a block longer than the work buffers then runs in slices, exactly
// as the same audio in shorter blocks without events would (an edit the editor makes
// meanwhile is taken up at the next slice).
void runBlock(Plugin* pl, const clap_process* pr) {
    // 4. An empty block changes nothing beyond the events.
    const uint32_t frames = pr->frames_count;
    if (frames == 0) return;

    // 5. The audio, one slice of the work buffers' size after another.
    for (uint32_t from = 0; from < frames; from += Plugin::WORK_FRAMES)
        runSlice(pl, pr, from, std::min(frames - from, Plugin::WORK_FRAMES));
}

} // namespace

// Every output channel of every port receives frames_count zeros.
void zeroOut(const clap_process* pr) {
    if (!pr->audio_outputs) return;
    for (uint32_t i = 0; i < pr->audio_outputs_count; ++i)
        zeroChannels(pr->audio_outputs[i], 0, pr->frames_count);
}

// One host block, steps 1 to 16 in the order they run, with denormals flushed for the
// whole block and the caller's floating-point mode restored on every path. A failure
// that escapes (nothing here is expected to throw) zeroes every output.
clap_process_status pl_process(const clap_plugin* p, const clap_process* pr) noexcept {
    DenormalGuard ftz;
    Plugin* pl = fromClap(p);
    try {
        // 1. The host's parameter events, all at the start of the block.
        apply_events(pl, pr->in_events);
        // 2. The editor's queued edits and gestures to the host.
        emit_gui(pl, pr->out_events);
        // 3. Inactive, or without ports: silence (the events above still count).
        bool ports = pr->audio_inputs && pr->audio_inputs_count > 0 && pr->audio_outputs &&
                     pr->audio_outputs_count > 0;
        if (!pl->active.load() || !ports) {
            zeroOut(pr);
            return CLAP_PROCESS_CONTINUE;
        }
        runBlock(pl, pr);
    } catch (...) {
        zeroOut(pr);
    }
    return CLAP_PROCESS_CONTINUE;
}
