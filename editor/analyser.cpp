#include "editor/analyser.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace oeqgui {
namespace {

// The graph's frequency axis in lower-panel units: 20 Hz at x 58, 20 kHz at x 1182.
constexpr double GX0 = 58, GX1 = 1182;
constexpr double MAX_BIN_HZ = 3;
constexpr int MIN_WINDOW = 512, MAX_WINDOW = 65536;
// The kernel's narrowest half-width, in bins: three bins keep a sine's level within
// 0.1 dB before the lobe correction, which then makes it exact.
constexpr double MIN_HALF_BINS = 3;
// Half-width of the kernel over the column's frequency: a biweight's noise bandwidth
// is 16/15 of its half-width, and 1/6 octave around f is f (2^(1/12) - 2^(-1/12)) wide.
const double SIXTH_HALF = (std::pow(2.0, 1.0 / 12) - std::pow(2.0, -1.0 / 12)) * 15 / 16;
// A kernel sums cells of the coarsest level its half-width still spans eight times.
constexpr double CELLS_PER_HALF = 8;
// Seconds the levels hold without new samples (a host's large blocks arrive less
// often than the ticks) before they fall.
constexpr double HOLD_S = 0.25;

// FFTW's planner is not reentrant; plans are made and destroyed under this lock, which
// also guards the count of plans alive. When the last one goes, the planner's own memory
// goes too (fftwf_cleanup), so a host that unloads the plugin keeps nothing of FFTW's.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}
int plansAlive = 0;

} // namespace

// One real-to-complex plan of n points on buffers of its own (FFTW's alignment).
struct Analyser::Fft {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;

    explicit Fft(int n) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        in = fftwf_alloc_real(size_t(n));
        out = fftwf_alloc_complex(size_t(n / 2 + 1));
        if (in && out) plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        if (!plan) {
            release();
            throw std::bad_alloc();
        }
        ++plansAlive;
    }
    ~Fft() {
        std::lock_guard<std::mutex> lock(plannerMutex());
        release();
        if (--plansAlive == 0) fftwf_cleanup();
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

private:
    void release() {
        if (plan) fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
        plan = nullptr;
        in = nullptr;
        out = nullptr;
    }
};

void SpectrumColumns::layout(int width) {
    freq.clear();
    first = 0;
    if (width <= 0) return;
    const double t = width / 1200.0;
    first = int(std::ceil(GX0 * t - 0.5));
    const int last = int(std::floor(GX1 * t - 0.5));
    for (int x = first; x <= last; ++x)
        freq.push_back(20 * std::pow(1000.0, ((x + 0.5) / t - GX0) / (GX1 - GX0)));
}

Analyser::Analyser() {
    setRate(48000);
}

Analyser::~Analyser() = default;

int Analyser::windowFor(double rate) {
    int n = MIN_WINDOW;
    while (n < MAX_WINDOW && rate / n > MAX_BIN_HZ) n *= 2;
    return n;
}

void Analyser::setRate(double rate) {
    if (!(rate > 0) || !std::isfinite(rate) || rate == rate_) return;
    const int n = windowFor(rate);
    if (n != n_) {
        fft_ = std::make_unique<Fft>(n);
        window_.resize(size_t(n));
        windowPower_ = 0;
        for (int i = 0; i < n; ++i) {
            window_[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
            windowPower_ += double(window_[size_t(i)]) * window_[size_t(i)];
        }
        // The pyramid of cells: level 0 the n/2 + 1 bins, each further level half as many.
        levelAt_.clear();
        size_t cells = size_t(n / 2 + 1), total = 0;
        for (;;) {
            levelAt_.push_back(total);
            total += cells;
            if (cells == 1) break;
            cells = (cells + 1) / 2;
        }
        levelAt_.push_back(total);
        sum_.assign(total, 0.0);
        centre_.assign(total, 0.0);
        for (int k = 0; k <= n / 2; ++k) centre_[size_t(k)] = k; // level 0: the bins
    }
    rate_ = rate;
    n_ = n;
    histIn_.assign(size_t(n), 0.f);
    histOut_.assign(size_t(n), 0.f);
    width_ = 0; // lays the columns out again at the next tick
    clear();
}

void Analyser::clear() {
    std::fill(histIn_.begin(), histIn_.end(), 0.f);
    std::fill(histOut_.begin(), histOut_.end(), 0.f);
    pos_ = 0;
    fresh_ = 0;
    run_ = 0;
    broken_ = true; // no whole window yet: the history's silence is no sound that was played
    stale_ = 0;
    std::fill(inDb_.begin(), inDb_.end(), float(SPECTRUM_FLOOR_DB));
    std::fill(outDb_.begin(), outDb_.end(), float(SPECTRUM_FLOOR_DB));
    ++version_;
}

void Analyser::gap() {
    broken_ = true;
    run_ = 0;
}

void Analyser::push(const float* in, const float* out, size_t n) {
    const size_t size = size_t(n_);
    fresh_ += n;
    run_ += n;
    if (broken_ && run_ >= size) broken_ = false;
    if (n > size) { // only the newest window counts
        in += n - size;
        out += n - size;
        n = size;
    }
    while (n > 0) {
        const size_t run = std::min(n, size - pos_);
        std::copy(in, in + run, histIn_.begin() + long(pos_));
        std::copy(out, out + run, histOut_.begin() + long(pos_));
        pos_ = (pos_ + run) & (size - 1);
        in += run;
        out += run;
        n -= run;
    }
}

void Analyser::transform(const std::vector<float>& history, std::vector<float>& fresh) {
    const size_t n = size_t(n_), bins = n / 2 + 1;
    // The history unrolled, oldest sample first: from pos_ to its end, then its start.
    const size_t run = n - pos_;
    const float* w = window_.data();
    float* x = fft_->in;
    for (size_t i = 0; i < run; ++i) x[i] = history[pos_ + i] * w[i];
    for (size_t i = run; i < n; ++i) x[i] = history[i - run] * w[i];
    fftwf_execute(fft_->plan);
    // A sine of amplitude A puts (A/2)^2 n sum(w^2) into the positive bins.
    const double scale = 4 / (double(n) * windowPower_);
    for (size_t k = 0; k < bins; ++k) {
        const double re = fft_->out[k][0], im = fft_->out[k][1];
        sum_[k] = (re * re + im * im) * scale;
    }
    // Each further level: pairs of cells joined, at their power's centroid.
    for (size_t l = 1; l + 1 < levelAt_.size(); ++l) {
        const size_t from = levelAt_[l - 1], below = levelAt_[l] - from;
        for (size_t j = 0; levelAt_[l] + j < levelAt_[l + 1]; ++j) {
            const size_t a = from + 2 * j, b = 2 * j + 1 < below ? a + 1 : a;
            const double sa = sum_[a], sb = b != a ? sum_[b] : 0, s = sa + sb;
            sum_[levelAt_[l] + j] = s;
            centre_[levelAt_[l] + j] =
                s > 0 ? (sa * centre_[a] + sb * centre_[b]) / s : 0.5 * (centre_[a] + centre_[b]);
        }
    }
    smooth(fresh);
}

void Analyser::layoutKernels() {
    const double binHz = rate_ / n_;
    const size_t levels = levelAt_.size() - 1;
    kernels_.clear();
    for (double f : cols_.freq) {
        const double c = f / binHz; // the column's centre, in bins
        const double h = std::max(MIN_HALF_BINS, SIXTH_HALF * c);
        size_t l = h >= 2 * CELLS_PER_HALF ? size_t(std::log2(h / CELLS_PER_HALF)) : 0;
        l = std::min(l, levels - 1);
        const double cell = std::ldexp(1.0, int(l));
        const size_t base = levelAt_[l], count = levelAt_[l + 1] - base;
        const size_t j0 = size_t(std::max(0.0, std::floor((c - h) / cell)));
        const size_t j1 = std::min(count - 1, size_t(std::max(0.0, std::floor((c + h) / cell))));
        // The lobe's second moment of 1/3 bin^2 costs a centred sine 2/(3 h^2) of its power.
        kernels_.push_back(
            {c, 1 / h, 1 / (1 - 2 / (3 * h * h)), uint32_t(base + j0), uint32_t(base + j1)});
    }
}

void Analyser::smooth(std::vector<float>& fresh) const {
    fresh.resize(kernels_.size());
    for (size_t i = 0; i < kernels_.size(); ++i) {
        const Kernel& k = kernels_[i];
        double w = 0;
        for (uint32_t j = k.first; j <= k.last; ++j) {
            const double u = (centre_[j] - k.centre) * k.invHalf, v = std::max(0.0, 1 - u * u);
            w += sum_[j] * v * v;
        }
        fresh[i] = float(std::max(SPECTRUM_FLOOR_DB, 10 * std::log10(std::max(w * k.gain, 1e-30))));
    }
}

void Analyser::settle(std::vector<float>& shown, const std::vector<float>& fresh, double fall) {
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = std::max(fresh[i], std::max(float(SPECTRUM_FLOOR_DB), float(shown[i] - fall)));
}

bool Analyser::tick(double dt, int width) {
    const bool changed = step(dt, width);
    if (changed) ++version_;
    return changed;
}

bool Analyser::step(double dt, int width) {
    if (!(dt >= 0)) dt = 0;
    bool relaid = false;
    if (width != width_) {
        cols_.layout(width);
        layoutKernels();
        width_ = width;
        inDb_.assign(cols_.freq.size(), float(SPECTRUM_FLOOR_DB));
        outDb_.assign(cols_.freq.size(), float(SPECTRUM_FLOOR_DB));
        relaid = true;
    }
    const double fall = SPECTRUM_FALL_DB_S * dt;
    if (broken_) {
        // Waiting for a whole window after a gap: the levels hold while frames arrive.
        if (fresh_ > 0) {
            fresh_ = 0;
            stale_ = 0;
            return relaid;
        }
    } else if (fresh_ > 0 || relaid) {
        transform(histIn_, freshIn_);
        transform(histOut_, freshOut_);
        fresh_ = 0;
        stale_ = 0;
        settle(inDb_, freshIn_, fall);
        settle(outDb_, freshOut_, fall);
        return true;
    }
    stale_ += dt;
    if (stale_ <= HOLD_S) return false;
    bool changed = false;
    for (auto* levels : {&inDb_, &outDb_})
        for (float& v : *levels)
            if (v > SPECTRUM_FLOOR_DB) {
                v = std::max(float(SPECTRUM_FLOOR_DB), float(v - fall));
                changed = true;
            }
    return changed;
}

} // namespace oeqgui
