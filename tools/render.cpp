/*
 * Runs the plugin over a whole source: render() activates the instance at the job's rate and block
 * size, then loops reading interleaved blocks from job.read, splitting them into the plugin's
 * per-channel buffers, processing, and interleaving the output back for job.out. Once the source
 * is spent it feeds latency() frames of silence and drops that many leading output frames, which
 * keeps the output aligned with the input. Progress shows the share of frames fed so far.
 */
#include "tools/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace oeqtool {
namespace {

// A one-line percentage on standard error, redrawn at most ten times a second.
class Progress {
public:
    // Off when the total is zero, so update() never divides by it.
    Progress(bool on, int64_t total) : on_(on && total > 0), total_(total) {}
    void update(int64_t done) {
        if (!on_) return;
        auto now = std::chrono::steady_clock::now();
        // The first call always draws; later ones wait 100 ms.
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rrendering %3d%%", int(100 * done / total_));
        std::fflush(stderr);
    }
    ~Progress() {
        // Fourteen spaces cover "rendering 100%", the longest line drawn.
        if (shown_) std::fprintf(stderr, "\r              \r");
    }

private:
    bool on_;
    bool shown_ = false;
    int64_t total_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace

bool render(Equaliser& eq, const RenderJob& job, RenderResult& r, std::string& err) {
    const int ch = job.channels;
    const uint32_t block = job.block;
    oeqhost::Instance& inst = eq.instance();
    eq.configurePorts(ch);
    if (!inst.activate(job.rate, 1, block)) {
        err = "the plugin refused to run at " + std::to_string(int(job.rate)) + " Hz";
        return false;
    }
    inst.start();
    r = RenderResult{};
    r.latency = eq.latency();
    // With latency 64 and block 512, the first block writes 448 frames; the 64 silent tail frames
    // then make the output as long as the input.
    const uint32_t skip = job.keepLatency ? 0 : r.latency; // output frames still to drop
    uint32_t skipped = 0;
    uint32_t tailLeft = r.latency; // silent frames still to feed after the source ends
    bool sourceDone = false;

    oeqhost::PortSpec port{uint32_t(ch), oeqhost::Width::F32};
    oeqhost::Process p({port}, {port}, block);
    std::vector<float> inter(size_t(block) * ch), outInter(size_t(block) * ch);
    // The tail is counted too, so the share reaches 100%.
    Progress progress(job.progress, job.frames + r.latency);
    int64_t fed = 0;
    bool ok = true;
    while (ok) {
        size_t n = 0;
        if (!sourceDone) {
            n = job.read(inter.data(), block);
            if (n == 0) sourceDone = true;
            r.framesIn += int64_t(n);
        }
        // Entered only after a read returned 0, so n is 0 here and a whole block of silence may
        // follow.
        if (sourceDone) { // the tail: silence that pushes the delayed end out
            size_t z = std::min<size_t>(block - n, tailLeft);
            std::fill(inter.begin() + n * ch, inter.begin() + (n + z) * ch, 0.f);
            n += z;
            tailLeft -= uint32_t(z);
        }
        // Reached when the source and the tail are both spent.
        if (n == 0) break;
        for (int c = 0; c < ch; ++c) {
            float* in = p.in(0, c);
            for (size_t i = 0; i < n; ++i) {
                float x = inter[i * ch + c];
                if (!std::isfinite(x)) x = 0.f, ++r.nonFinite;
                in[i] = x;
            }
        }
        p.framesCount = uint32_t(n);
        if (inst.process(p) == CLAP_PROCESS_ERROR) {
            err = "the plugin reported a processing error";
            ok = false;
            break;
        }
        // skipped never passes skip, so the subtraction cannot wrap.
        size_t from = std::min<size_t>(n, skip - skipped);
        skipped += uint32_t(from);
        size_t m = n - from;
        for (int c = 0; c < ch; ++c) {
            const float* out = p.out(0, c);
            for (size_t i = 0; i < m; ++i) {
                float s = out[from + i];
                outInter[i * ch + c] = s;
                r.peak = std::max(r.peak, double(std::fabs(s)));
            }
        }
        if (m && !job.out->write(outInter.data(), m)) {
            err = "a write failed (disk full?)";
            ok = false;
        }
        r.framesOut += int64_t(m);
        fed += int64_t(n);
        progress.update(fed);
    }
    // Runs after a failure too, leaving the instance deactivated.
    inst.stop();
    inst.deactivate();
    return ok;
}

} // namespace oeqtool
