// oeq-render: runs Orvel EQ over an audio file (or a built-in demo) through the built
// plugin, without a host application. See --help, or helpText() in cli.cpp.
//
// Data (--list, --curve) goes to standard output; progress, notes and errors go to
// standard error. Exit status: 0 done, 1 a file or plugin failure, 2 a usage error.

#include "tools/audiofile.h"
#include "tools/cli.h"
#include "tools/demo.h"
#include "tools/equaliser.h"
#include "tools/render.h"
#include "tools/report.h"
#include "tools/settings.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace oeqtool;

namespace {

const char* g_program = "oeq-render";

int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "%s: error: %s\n", g_program, msg.c_str());
    return code;
}

bool readFile(const std::string& path, std::string& data, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot open state file '" + path + "'";
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    data = ss.str();
    return true;
}

bool writeFile(const std::string& path, const std::string& data, std::string& err) {
    std::ofstream f(path, std::ios::binary);
    if (!(f << data) || !f.flush()) {
        err = "cannot write state file '" + path + "'";
        return false;
    }
    return true;
}

// The same file reached by two names (so the render would read what it overwrites).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string baseName(const char* argv0) {
    std::string s = argv0 ? argv0 : "oeq-render";
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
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

    std::string pluginPath;
    if (!findPlugin(o.plugin, pluginPath, err)) return fail(1, err);
    Equaliser eq;
    if (!eq.open(pluginPath, err)) return fail(1, err);

    if (!o.stateIn.empty()) {
        std::string data;
        if (!readFile(o.stateIn, data, err) || !eq.loadState(data, err)) return fail(1, err);
    }
    if (!applySettings(eq, o.sets, err)) return fail(2, err);

    if (o.list && !printList(eq, stdout)) return fail(1, "cannot read the parameters");
    if (o.curve && !printCurve(eq, stdout)) return fail(1, "cannot read the parameters");
    bool renderWanted = !(o.list || o.curve) || !o.input.empty() || !o.output.empty();

    if (renderWanted) {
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
        int container = containerOf(outPath);
        size_t dot = outPath.find_last_of('.'), slash = outPath.find_last_of('/');
        bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        if (!container && hasExt)
            return fail(2, "unsupported output format '" + outPath.substr(dot) +
                               "' (use .wav, .flac or .aiff)");
        if (!container) container = sourceContainer;

        AudioWriter writer;
        std::string note;
        if (!writer.open(outPath, container, o.format, job.channels, job.rate, err, &note))
            return fail(1, err);
        if (!note.empty() && !o.quiet)
            std::fprintf(stderr, "%s: note: %s\n", g_program, note.c_str());
        job.out = &writer;
        job.block = o.block;
        job.keepLatency = o.keepLatency;
        job.progress = !o.quiet && isatty(STDERR_FILENO);
        RenderResult res;
        bool done = render(eq, job, res, err);
        if (done && !writer.close()) done = false, err = "cannot finish writing '" + outPath + "'";
        if (!done) {
            writer.close();
            std::remove(outPath.c_str()); // no half-written file left behind
            return fail(1, err);
        }
        if (!o.quiet) {
            double peakDb = res.peak > 0 ? 20 * std::log10(res.peak) : -INFINITY;
            std::fprintf(stderr, "%s: wrote %s: %.2f s, %d Hz, %s, %s%s; peak %.1f dBFS\n",
                         g_program, outPath.c_str(), res.framesOut / job.rate, int(job.rate),
                         job.channels == 1 ? "mono" : "stereo", sampleFormatName(writer.format()),
                         demo ? " (built-in demo)" : "", peakDb);
            if (res.latency)
                std::fprintf(stderr, "%s: latency %u samples %s\n", g_program, res.latency,
                             o.keepLatency ? "kept (output delayed)" : "compensated");
            if (res.peak > 1.0 && writer.format() != SampleFormat::Float32)
                std::fprintf(stderr,
                             "%s: warning: the output clips; lower it with --set "
                             "\"out=-%.1f dB\" or write float (--bits float)\n",
                             g_program, std::ceil(peakDb * 10) / 10);
        }
    }

    if (!o.stateOut.empty()) {
        std::string data;
        if (!eq.saveState(data, err) || !writeFile(o.stateOut, data, err)) return fail(1, err);
    }
    return 0;
}
