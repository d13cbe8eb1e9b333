// The spectrum analyser behind the response graph: the spectra of the equaliser's
// input and output (mono sums, host rate), one level per pixel column of the graph's
// frequency axis, smoothed to 1/6 octave, rising at once and falling 20 dB per second.
// Main thread only; the samples come from the audio thread through the editor's
// readTap hook (the instance's tap) or, in the tools, from a file.
//
// Levels are in dBFS of a sine: a full-scale sine reads 0 dBFS at its frequency,
// whatever the window length or the frequency. Each tick transforms the newest window
// of samples (periodic Hann, about 1/3 s: bins of at most 3 Hz, so 20 Hz lies some
// seven bins above DC at 44.1 kHz), overlapping the previous tick's window by most of
// its length. The power spectrum, scaled so that a sine of amplitude A sums to A^2, is
// then smoothed per column with a biweight kernel (1 - u^2)^2 whose noise bandwidth is
// 1/6 octave of the column's frequency, its half-width at least three bins. The kernel
// has no corner at its centre, so a sine's smoothed peak lies at the sine's frequency
// rather than at the nearest bin; a correction for the window's lobe (whose second
// moment is 1/3 bin^2 for any sine) keeps its level exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace oeqgui {

// The level scale on the graph's right edge, and the floor a silent column rests at.
constexpr double SPECTRUM_TOP_DB = 0, SPECTRUM_BOTTOM_DB = -96, SPECTRUM_FLOOR_DB = -120;
// How fast a column's level may fall, dB per second (it rises at once).
constexpr double SPECTRUM_FALL_DB_S = 20;

// The window pixel columns of the graph's frequency axis (20 Hz to 20 kHz) in a window
// `width` pixels wide: the first column and the frequency at each column's centre.
struct SpectrumColumns {
    int first = 0;
    std::vector<double> freq; // Hz
    void layout(int width);
};

class Analyser {
public:
    Analyser();
    ~Analyser();
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    // Window length in samples for a host rate: the power of two giving bins of at most
    // 3 Hz (16384 at 44.1 and 48 kHz, 32768 at 96 kHz), 512 to 65536.
    static int windowFor(double rate);

    // The host rate; a different one starts afresh (new window, no samples, floor).
    void setRate(double rate);
    double rate() const { return rate_; }
    int windowSize() const { return n_; }
    // Appends n frames of the input's and the output's mono sums.
    void push(const float* in, const float* out, size_t n);
    // Frames were lost between those pushed before and those pushed next: no transform
    // until a whole window has arrived after the gap (the levels shown meanwhile are
    // those of the last whole window). The start (and a new rate) counts as a gap too.
    void gap();
    // One timer tick, dt seconds after the last, for a window `width` pixels wide: a
    // new transform when frames arrived since the last one, else the levels hold for a
    // quarter second and then fall. Answers whether any level changed.
    bool tick(double dt, int width);
    // Drops every sample and sets every level to the floor.
    void clear();

    const SpectrumColumns& columns() const { return cols_; }
    // dBFS per column, SPECTRUM_FLOOR_DB and up.
    const std::vector<float>& outLevels() const { return outDb_; }
    const std::vector<float>& inLevels() const { return inDb_; }

    // Changes whenever the levels do.
    uint64_t version() const { return version_; }

    // The drawing's picture of the levels (spectrum.cpp), kept between frames and
    // rebuilt only for other levels or another size: the version, columns and rows it
    // shows.
    std::vector<uint32_t> picture;
    uint64_t pictureVersion = ~uint64_t(0);
    int pictureColumns = 0, pictureRows = 0;

private:
    struct Fft;
    // One column's kernel over the cells of one level of the pyramid.
    struct Kernel {
        double centre, invHalf, gain; // bins; 1 / half-width in bins; lobe correction
        uint32_t first, last;         // cells summed, indices into sum_ and centre_
    };
    bool step(double dt, int width); // tick, without the version
    void layoutKernels();
    void transform(const std::vector<float>& history, std::vector<float>& fresh);
    void smooth(std::vector<float>& fresh) const;
    static void settle(std::vector<float>& shown, const std::vector<float>& fresh, double fall);

    double rate_ = 0;
    int n_ = 0;
    std::unique_ptr<Fft> fft_;
    std::vector<float> window_;           // periodic Hann
    std::vector<float> histIn_, histOut_; // the last n_ samples, circular
    size_t pos_ = 0;                      // next slot of the histories
    size_t fresh_ = 0;                    // frames pushed since the last transform
    size_t run_ = 0;                      // frames pushed since the start or the last gap
    bool broken_ = true;                  // a gap lies within the window's frames
    double stale_ = 0;                    // seconds of ticks without new frames
    uint64_t version_ = 0;                // counts changes of the levels
    int width_ = 0;                       // the columns' window width
    SpectrumColumns cols_;
    double windowPower_ = 0;           // sum of the window's squares
    std::vector<double> sum_, centre_; // power per cell and its centroid in bins, all levels
    std::vector<size_t> levelAt_;      // offset of each level's cells in sum_
    std::vector<Kernel> kernels_;      // one per column
    std::vector<float> freshIn_, freshOut_, inDb_, outDb_;
};

} // namespace oeqgui
