// oeq-render: runs Orvel EQ over an audio file (or a built-in demo) through the built
// plugin, without a host application. See --help, or helpText() in cli.cpp.
//
// Data (--list, --curve) goes to standard output; progress, notes and errors go to
// standard error. Exit status: 0 done, 1 a file or plugin failure, 2 a usage error.

#include "tools/audiofile.h"
#include "tools/cli.h"
#include "tools/demo.h"
#include "tools/equaliser.h"
#include "tools/outfile.h"
#include "tools/render.h"
#include "tools/report.h"
#include "tools/settings.h"

#include "params/ptable.h"
#include "params/statetext.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

using namespace oeqtool;

namespace {

const char* g_program = "oeq-render";

int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "%s: error: %s\n", g_program, msg.c_str());
    return code;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The same file reached by two names (so the render would read what it overwrites).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The lines of a --state file the state format cannot mean ("mid2.gain=+3 dB" would set
// the low gain, as the plugin reads the key up to its first non-digit): the plugin loads
// the file as it would from a host, and the user hears which lines it did not take.
void warnUnreadLines(const std::string& path, const std::string& data) {
    std::vector<int> bad = unreadStateLines(data.data(), data.size());
    for (size_t i = 0; i < bad.size() && i < 10; ++i) {
        size_t a = 0;
        for (int n = 1; n < bad[i]; ++n) a = data.find('\n', a) + 1;
        size_t b = data.find('\n', a);
        std::string line = data.substr(a, b == std::string::npos ? std::string::npos : b - a);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 60) line = line.substr(0, 57) + "...";
        std::fprintf(stderr,
                     "%s: warning: %s line %d \"%s\" is not a state line (id=number, id 0 to "
                     "%d); the plugin skips or misreads it\n",
                     g_program, path.c_str(), bad[i], line.c_str(), NUM_PARAMS - 1);
    }
    if (bad.size() > 10)
        std::fprintf(stderr, "%s: warning: %s has %zu more such lines\n", g_program, path.c_str(),
                     bad.size() - 10);
}

std::string baseName(const char* argv0) {
    std::string s = argv0 ? argv0 : "oeq-render";
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Writes data into the temporary file of a state file and renames it over the target.
bool writeState(ReplacingFile& file, const std::string& target, const std::string& data,
                std::string& err) {
    std::ofstream f(file.temp(), std::ios::binary);
    if (!(f << data) || !f.flush()) {
        err = "cannot write state file '" + target + "'";
        return false;
    }
    f.close();
    return file.commit(err);
}

// The notes and warnings after a render that went well.
void reportRender(Equaliser& eq, const Options& o, const RenderJob& job, const RenderResult& res,
                  const AudioWriter& writer, const std::string& outPath, bool demo) {
    if (res.nonFinite && !o.quiet)
        std::fprintf(stderr,
                     "%s: warning: the input holds %lld samples that are not numbers or "
                     "infinite; they were rendered as silence\n",
                     g_program, (long long)res.nonFinite);
    if (o.quiet) return;
    double peakDb = res.peak > 0 ? 20 * std::log10(res.peak) : -INFINITY;
    std::fprintf(stderr, "%s: wrote %s: %.2f s, %d Hz, %s, %s%s; peak %.1f dBFS\n", g_program,
                 outPath.c_str(), res.framesOut / job.rate, int(job.rate),
                 job.channels == 1 ? "mono" : "stereo", sampleFormatName(writer.format()),
                 demo ? " (built-in demo)" : "", peakDb);
    if (res.latency)
        std::fprintf(stderr, "%s: latency %u samples %s\n", g_program, res.latency,
                     o.keepLatency ? "kept (output delayed)" : "compensated");
    if (res.peak > 1.0 && writer.format() != SampleFormat::Float32) {
        // The peak scales with the output level (the equaliser is linear): the level
        // that keeps it below full scale is the one in use minus the peak, rounded down
        // to the 0.1 dB the level is shown in.
        double level = 0;
        double v[NUM_PARAMS];
        if (eq.values(v)) level = v[pid::Output];
        double fit = std::floor((level - peakDb) * 10) / 10;
        if (fit >= level - peakDb) fit -= 0.1;
        if (fit >= PD[pid::Output].min)
            std::fprintf(stderr,
                         "%s: warning: the output clips; lower it with --set "
                         "\"out=%+.1f dB\" or write float (--bits float)\n",
                         g_program, fit);
        else
            std::fprintf(stderr,
                         "%s: warning: the output clips by %.1f dB, more than the output "
                         "level can take back; lower the gains or write float "
                         "(--bits float)\n",
                         g_program, peakDb);
    }
}

// Renders the input (or the demo) into the output file; the exit status.
int renderAudio(Equaliser& eq, const Options& o) {
    std::string err;
    const bool demo = o.input.empty();
    AudioReader reader;
    std::vector<float> demoSamples;
    size_t demoPos = 0;
    RenderJob job;
    int sourceContainer = SF_FORMAT_WAV;
    if (demo) {
        demoSamples = demoSignal();
        job.channels = 2;
        job.rate = DEMO_RATE;
        job.frames = int64_t(demoSamples.size() / 2);
        job.read = [&](float* out, size_t n) {
            size_t m = std::min(n, demoSamples.size() / 2 - demoPos);
            std::copy_n(demoSamples.begin() + 2 * demoPos, 2 * m, out);
            demoPos += m;
            return m;
        };
    } else {
        if (!reader.open(o.input, err)) return fail(1, err);
        job.channels = reader.channels();
        job.rate = reader.rate();
        job.frames = reader.frames();
        job.read = [&](float* out, size_t n) { return reader.read(out, n); };
        sourceContainer = reader.container();
    }
    std::string outPath = !o.output.empty() ? o.output
                          : demo            ? std::string(DEMO_OUTPUT)
                                            : defaultOutput(o.input);
    if (!demo && sameFile(outPath, o.input))
        return fail(2, "the output '" + outPath + "' is the input file; name another output");
    if (!o.stateOut.empty() && sameFile(outPath, o.stateOut))
        return fail(2, "the output '" + outPath + "' is also the --save-state file; name another");
    int container = containerOf(outPath);
    size_t dot = outPath.find_last_of('.'), slash = outPath.find_last_of('/');
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!container && hasExt)
        return fail(2, "unsupported output format '" + outPath.substr(dot) +
                           "' (use .wav, .flac or .aiff)");
    if (!container) container = sourceContainer;

    ReplacingFile file(outPath);
    if (!file.create(o.force, err)) return fail(1, err);
    AudioWriter writer;
    std::string note;
    if (!writer.open(file.temp(), container, o.format, job.channels, job.rate, err, &note)) {
        for (size_t at; (at = err.find(file.temp())) != std::string::npos;)
            err.replace(at, file.temp().size(), outPath); // name the file the user named
        return fail(1, err);
    }
    if (!note.empty() && !o.quiet) std::fprintf(stderr, "%s: note: %s\n", g_program, note.c_str());
    job.out = &writer;
    job.block = o.block;
    job.keepLatency = o.keepLatency;
    job.progress = !o.quiet && isatty(STDERR_FILENO);
    RenderResult res;
    bool done = render(eq, job, res, err);
    if (done && !writer.close()) done = false, err = "cannot finish writing the file";
    if (done && !file.commit(err)) return fail(1, err);
    if (!done) {
        writer.close();
        file.discard(); // an existing output stays as it was
        return fail(1, "cannot write '" + outPath + "': " + err +
                           (exists(outPath) ? " (the existing file is left as it was)" : ""));
    }
    reportRender(eq, o, job, res, writer, outPath, demo);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    static std::string prog = baseName(argc > 0 ? argv[0] : nullptr);
    g_program = prog.c_str();
    Options o;
    std::string err;
    if (!parseArgs(argc, argv, o, err)) return fail(2, err);
    if (o.help) {
        std::fputs(helpText(prog).c_str(), stdout);
        return 0;
    }
    // Before any file is made: an interrupted run removes what it was writing.
    removePartsOnSignals();

    std::string pluginPath;
    if (!findPlugin(o.plugin, pluginPath, err)) return fail(1, err);
    Equaliser eq;
    if (!eq.open(pluginPath, err)) return fail(1, err);

    if (!o.stateIn.empty()) {
        std::string data;
        if (!loadStateFile(eq, o.stateIn, data, err)) return fail(1, err);
        if (!o.quiet) warnUnreadLines(o.stateIn, data);
    }
    if (!applySettings(eq, o.sets, err)) return fail(2, err);

    if (o.list && !printList(eq, stdout)) return fail(1, "cannot read the parameters");
    if (o.curve && !printCurve(eq, stdout)) return fail(1, "cannot read the parameters");
    bool renderWanted = !(o.list || o.curve) || !o.input.empty() || !o.output.empty();

    // Every file to be written is checked, and its temporary file made, before any
    // audio is rendered: a state file that cannot be written fails the run at once.
    ReplacingFile stateFile(o.stateOut);
    if (!o.stateOut.empty()) {
        if (!o.input.empty() && sameFile(o.stateOut, o.input))
            return fail(2, "the --save-state file '" + o.stateOut +
                               "' is the input file; name another");
        if (!stateFile.create(o.force, err)) return fail(1, err);
    }
    if (renderWanted) {
        int status = renderAudio(eq, o);
        if (status != 0) return status;
    }
    if (!o.stateOut.empty()) {
        std::string data;
        if (!eq.saveState(data, err) || !writeState(stateFile, o.stateOut, data, err))
            return fail(1, err);
    }
    return 0;
}
