// Cost of the whole plugin as a host sees it: the built OrvelEQ.clap loaded through the
// project's host library, stereo pink noise at 48 kHz, all five bands at non-zero gains;
// and, in the same run, two peers: Debian's ZamEQ2.clap (a mono plugin, so two
// instances make the stereo pair) with its four bands active, and LSP Parametric
// Equalizer x16 Stereo (Debian lsp-plugins-lv2, loaded through lilv) in IIR mode with
// five bell filters on.
//
// Figures per stereo frame, "ns/frame": the median over many timed groups of process
// calls (a group is at least 1024 frames), with the inputs copied in as a host does. The
// side-by-side benchmarks alternate the plugins group by group, so the noise of a shared
// machine hits all alike, and their ratios are Orvel EQ's cost over each peer's.
//   Sweep/<block>:  steady processing in blocks of 32, 64, 256 and 1024 frames;
//   SmallBlocks:    Orvel EQ in 32-frame blocks against itself in 256-frame blocks;
//   Glide:          every parameter of all five bands moves every block, so all bands
//                   glide (and their sections are redesigned) the whole time;
//   GainGlide:      the same with the five gains alone moving;
//   Idle:           silent input after more than two seconds of silence, when the plugin
//                   has suspended its filtering; HarnessCopyOnly is the host side alone;
//   ClapVsVst3:     the same plugin as .clap and through its VST3 bridge;
//   Channels:       one instance per Channels mode (stereo, mid, side, left, right) in
//                   256-frame blocks; "<mode>/stereo" is that mode's cost over stereo's.
// OEQ_BENCH_BASE=<an earlier OrvelEQ.clap> adds that build to the side-by-side runs
// ("base_ns/frame", "orvel/base"): a before and after measured together.
// The "path" argument of Sweep, SmallBlocks and Glide forces the inner loop's build
// (OEQ_KERNEL, read by the plugin at activation): 0 baseline SSE2, 1 AVX2/FMA, 2 AVX-512;
// -1 leaves the plugin its widest. A path the CPU cannot run is skipped.
#include "host/host.h"
#include "tools/noise.h"
#ifdef OEQ_VST3_FILE
#include "host/vst3/vst3host.h"
#endif
#ifdef OEQ_HAVE_LILV
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double RATE = 48000;       // Hz
constexpr uint32_t MAX_BLOCK = 1024; // the largest block of the sweep; announced at activation
constexpr uint32_t GROUP = 1024;     // frames per timed group
constexpr size_t SOURCE = 48000;     // frames of pink noise, played in a loop
constexpr const char* ZAM = "/usr/lib/clap/ZamEQ2.clap";
constexpr const char* LSP = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

// Pink noise, -3 dB per octave, about -12 dBFS RMS; left and right independent.
std::vector<float> pinkNoise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    oeqtool::Pink pink(seed);
    for (float& x : v) x = float(pink.next() * 0.05);
    return v;
}

const float* source(int c) {
    static const std::vector<float> l = pinkNoise(SOURCE, 0x1234567u);
    static const std::vector<float> r = pinkNoise(SOURCE, 0x7654321u);
    return c == 0 ? l.data() : r.data();
}

void fill(float* dst, const float* src, uint32_t n, bool silent) {
    if (silent)
        std::fill(dst, dst + n, 0.f);
    else
        std::copy(src, src + n, dst);
}

using Values = std::vector<std::pair<uint32_t, double>>;

// A stereo processor under test: one block of n frames of the source from frame at.
class Stereo {
public:
    virtual ~Stereo() = default;
    virtual void block(size_t at, uint32_t n, bool silent) = 0;
    virtual float outSample(int c, uint32_t i) = 0;
    // Values to take effect at the start of the next block (as host parameter events).
    virtual void change(const Values&) {}
    bool ok = false;
    std::string error;
};

// A CLAP plugin running as a stereo pair: one stereo instance, or two mono instances (one
// per channel) for a plugin with mono ports.
class ClapRig : public Stereo {
public:
    // values: (parameter id, plain value) applied with the parameter flush before
    // activation. Not ok when the file cannot be loaded (the benchmark then skips).
    ClapRig(const std::string& path, bool monoPair, const Values& values) {
        lib_ = oeqhost::Library::open(path, &error);
        if (!lib_) return;
        const uint32_t n = monoPair ? 2 : 1, ch = monoPair ? 1 : 2;
        for (uint32_t i = 0; i < n; ++i) {
            auto inst = oeqhost::Instance::create(*lib_, nullptr, {}, &error);
            if (!inst) return;
            auto params = inst->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
            if (params) {
                oeqhost::InputEvents in;
                oeqhost::OutputEvents out;
                for (const auto& v : values) in.pushParam(v.first, v.second);
                params->flush(inst->plugin(), in.list(), out.list());
                for (const auto& v : values) { // the flush must have taken the values
                    double now = 0;
                    if (!params->get_value(inst->plugin(), v.first, &now) || now != v.second) {
                        error = path + " did not take parameter " + std::to_string(v.first);
                        return;
                    }
                }
            }
            if (!inst->activate(RATE, 1, MAX_BLOCK) || !inst->start()) {
                error = path + " does not activate";
                return;
            }
            oeqhost::PortSpec port{ch, oeqhost::Width::F32};
            procs_.push_back(std::make_unique<oeqhost::Process>(
                std::vector<oeqhost::PortSpec>{port}, std::vector<oeqhost::PortSpec>{port},
                MAX_BLOCK));
            insts_.push_back(std::move(inst));
        }
        ok = true;
    }

    void block(size_t at, uint32_t n, bool silent) override {
        const bool pair = insts_.size() == 2;
        for (int c = 0; c < 2; ++c) {
            oeqhost::Process& p = *procs_[pair ? c : 0];
            fill(p.in(0, pair ? 0 : c), source(c) + at, n, silent);
        }
        for (size_t i = 0; i < insts_.size(); ++i) {
            procs_[i]->framesCount = n;
            insts_[i]->process(*procs_[i]);
            if (procs_[i]->inEvents.size()) procs_[i]->inEvents.clear();
        }
    }

    float outSample(int c, uint32_t i) override {
        return insts_.size() == 2 ? procs_[c]->out(0, 0)[i] : procs_[0]->out(0, c)[i];
    }

    void change(const Values& values) override {
        for (auto& p : procs_)
            for (const auto& v : values) p->inEvents.pushParam(v.first, v.second);
    }

private:
    // Declared first so it is destroyed last: instances go before their library.
    std::unique_ptr<oeqhost::Library> lib_;
    std::vector<std::unique_ptr<oeqhost::Instance>> insts_;
    std::vector<std::unique_ptr<oeqhost::Process>> procs_;
};

#ifdef OEQ_VST3_FILE
// The same plugin as a VST3 host drives it: the bundle's shared object (the same
// object as the .clap) through the project's VST3 host and the bridge, 32-bit stereo.
class Vst3Rig : public Stereo {
public:
    explicit Vst3Rig(const Values& values) : blk_(2, 2, MAX_BLOCK) {
        module_ = oeqvsthost::Module::open(OEQ_VST3_FILE, &error);
        if (!module_) return;
        plugin_ = oeqvsthost::Plugin::create(*module_, &error);
        if (!plugin_) return;
        Steinberg::Vst::IEditController* c = plugin_->controller;
        for (const auto& v : values) // while inactive these go into the plugin at once
            c->setParamNormalized(v.first, c->plainParamToNormalized(v.first, v.second));
        for (const auto& v : values) {
            if (c->normalizedParamToPlain(v.first, c->getParamNormalized(v.first)) != v.second) {
                error = "the VST3 component did not take parameter " + std::to_string(v.first);
                return;
            }
        }
        if (!plugin_->start(RATE, MAX_BLOCK)) {
            error = "the VST3 component does not activate";
            return;
        }
        ok = true;
    }

    void block(size_t at, uint32_t n, bool silent) override {
        for (int c = 0; c < 2; ++c) fill(blk_.in(c), source(c) + at, n, silent);
        plugin_->process(blk_.data(nullptr, int32_t(n)));
    }
    float outSample(int c, uint32_t i) override { return blk_.out(c)[i]; }

private:
    std::unique_ptr<oeqvsthost::Module> module_; // destroyed after the plugin
    std::unique_ptr<oeqvsthost::Plugin> plugin_;
    oeqvsthost::Block blk_;
};
#endif

#ifdef OEQ_HAVE_LILV
// An LV2 plugin through lilv, with the features a plain host offers: URID mapping and
// the block length options. Every control port reads its own float (its default unless
// values name it by symbol); the atom ports get an empty input sequence and room for
// output.
class Lv2Rig : public Stereo {
public:
    Lv2Rig(const char* uri, const std::vector<std::pair<const char*, float>>& values) {
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* u = lilv_new_uri(world_, uri);
        const LilvPlugin* plug = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), u);
        lilv_node_free(u);
        if (!plug) {
            error = std::string(uri) + " is not installed";
            return;
        }
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle h, const char* s) -> LV2_URID {
            auto* self = static_cast<Lv2Rig*>(h);
            for (size_t i = 0; i < self->uris_.size(); ++i)
                if (self->uris_[i] == s) return LV2_URID(i + 1);
            self->uris_.push_back(s);
            return LV2_URID(self->uris_.size());
        };
        maxBlock_ = int32_t(MAX_BLOCK);
        const LV2_URID intType = map_.map(this, LV2_ATOM__Int);
        opts_[0] = {LV2_OPTIONS_INSTANCE, 0,       map_.map(this, LV2_BUF_SIZE__minBlockLength),
                    sizeof(int32_t),      intType, &minBlock_};
        opts_[1] = {LV2_OPTIONS_INSTANCE, 0,       map_.map(this, LV2_BUF_SIZE__maxBlockLength),
                    sizeof(int32_t),      intType, &maxBlock_};
        opts_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature_ = {LV2_URID__map, &map_};
        optsFeature_ = {LV2_OPTIONS__options, opts_};
        boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        const LV2_Feature* features[] = {&mapFeature_, &optsFeature_, &boundedFeature_, nullptr};
        inst_ = lilv_plugin_instantiate(plug, RATE, features);
        if (!inst_) {
            error = std::string(uri) + " does not instantiate";
            return;
        }

        const uint32_t ports = lilv_plugin_get_num_ports(plug);
        controls_.assign(ports, 0.f);
        std::vector<float> mins(ports), maxs(ports), defs(ports);
        lilv_plugin_get_port_ranges_float(plug, mins.data(), maxs.data(), defs.data());
        LilvNode* audio = lilv_new_uri(world_, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri(world_, LILV_URI_CONTROL_PORT);
        LilvNode* input = lilv_new_uri(world_, LILV_URI_INPUT_PORT);
        LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
        int audioIn = 0, audioOut = 0;
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plug, i);
            const bool in = lilv_port_is_a(plug, port, input);
            if (lilv_port_is_a(plug, port, audio)) {
                int& k = in ? audioIn : audioOut;
                if (k < 2) {
                    std::vector<float>& b = in ? in_[k] : out_[k];
                    b.assign(MAX_BLOCK, 0.f);
                    lilv_instance_connect_port(inst_, i, b.data());
                }
                ++k;
            } else if (lilv_port_is_a(plug, port, control)) {
                controls_[i] = std::isnan(defs[i]) ? 0.f : defs[i];
                const char* sym = lilv_node_as_string(lilv_port_get_symbol(plug, port));
                for (const auto& v : values)
                    if (std::strcmp(sym, v.first) == 0) controls_[i] = v.second;
                lilv_instance_connect_port(inst_, i, &controls_[i]);
            } else if (lilv_port_is_a(plug, port, atom)) {
                std::vector<uint64_t>& b = in ? atomIn_ : atomOut_;
                b.assign(ATOM_WORDS, 0);
                lilv_instance_connect_port(inst_, i, b.data());
            } else {
                lilv_instance_connect_port(inst_, i, nullptr);
            }
        }
        for (LilvNode* n : {audio, control, input, atom}) lilv_node_free(n);
        if (audioIn != 2 || audioOut != 2) {
            error = std::string(uri) + " is not a stereo plugin";
            return;
        }
        seqType_ = map_.map(this, LV2_ATOM__Sequence);
        chunkType_ = map_.map(this, LV2_ATOM__Chunk);
        lilv_instance_activate(inst_);
        active_ = true;
        ok = true;
    }
    ~Lv2Rig() override {
        if (active_) lilv_instance_deactivate(inst_);
        if (inst_) lilv_instance_free(inst_);
        lilv_world_free(world_);
    }

    void block(size_t at, uint32_t n, bool silent) override {
        for (int c = 0; c < 2; ++c) fill(in_[c].data(), source(c) + at, n, silent);
        if (!atomIn_.empty()) { // an empty event sequence in, room for a sequence out
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn_.data());
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->atom.type = seqType_;
            seq->body.unit = seq->body.pad = 0;
        }
        if (!atomOut_.empty()) {
            auto* a = reinterpret_cast<LV2_Atom*>(atomOut_.data());
            a->size = uint32_t(ATOM_WORDS * 8 - sizeof(LV2_Atom));
            a->type = chunkType_;
        }
        lilv_instance_run(inst_, n);
    }
    float outSample(int c, uint32_t i) override { return out_[c][i]; }

private:
    static constexpr size_t ATOM_WORDS = 65536; // 512 KiB per atom port
    LilvWorld* world_ = nullptr;
    LilvInstance* inst_ = nullptr;
    bool active_ = false;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    int32_t minBlock_ = 1, maxBlock_ = 0;
    LV2_Options_Option opts_[3]{};
    LV2_Feature mapFeature_{}, optsFeature_{}, boundedFeature_{};
    std::vector<float> controls_;
    std::vector<float> in_[2], out_[2];
    std::vector<uint64_t> atomIn_, atomOut_;
    LV2_URID seqType_ = 0, chunkType_ = 0;
};
#endif

// Orvel EQ with all five bands boosting or cutting (knob positions -5..5), the mid
// bands spread over the spectrum.
const Values ORVEL_VALUES = {{0, 3},  {2, -2}, {4, 4}, {5, 2.5}, {7, 6}, {8, -1.5},
                             {10, 7}, {11, 2}, {3, 3}, {6, 6},   {9, 8}};

// Two distant settings of all five bands for the glide: every gain, Q and mid
// frequency knob at one end or the other.
const Values GLIDE_A = {{0, -4}, {2, -4}, {5, -4}, {8, -4}, {11, -4}, {3, 1},
                        {6, 1},  {9, 1},  {4, 1},  {7, 1},  {10, 1}};
const Values GLIDE_B = {{0, 4}, {2, 4}, {5, 4}, {8, 4}, {11, 4}, {3, 9},
                        {6, 9}, {9, 9}, {4, 9}, {7, 9}, {10, 9}};

// The five gains alone between two distant positions (frequencies and Q as set): what
// automating the gain knobs costs.
const Values GAINS_A = {{0, -4}, {2, -4}, {5, -4}, {8, -4}, {11, -4}};
const Values GAINS_B = {{0, 4}, {2, 4}, {5, 4}, {8, 4}, {11, 4}};

// The built .clap, or the one OEQ_BENCH_CLAP names (an earlier build, for a before and
// after with the same benchmark).
std::unique_ptr<Stereo> orvel() {
    const char* file = std::getenv("OEQ_BENCH_CLAP");
    return std::make_unique<ClapRig>(file && *file ? file : OEQ_CLAP_FILE, false, ORVEL_VALUES);
}

// An earlier build of Orvel EQ named by OEQ_BENCH_BASE, run beside the current one for a
// before and after from the same run (a shared machine's speed drifts between runs);
// null when not asked for.
std::unique_ptr<Stereo> base() {
    const char* file = std::getenv("OEQ_BENCH_BASE");
    if (!file || !*file) return nullptr;
    return std::make_unique<ClapRig>(file, false, ORVEL_VALUES);
}

// ZamEQ2 with its four bands active (two peaking bands and two shelves, gains in dB).
std::unique_ptr<Stereo> zam() {
    return std::make_unique<ClapRig>(ZAM, true, Values{{0, 3}, {3, -4}, {6, 2}, {8, -3}});
}

// LSP Parametric Equalizer x16 Stereo, IIR mode, five bells on (linear gains, Hz).
std::unique_ptr<Stereo> lsp() {
#ifdef OEQ_HAVE_LILV
    return std::make_unique<Lv2Rig>(
        LSP, std::vector<std::pair<const char*, float>>{
                 {"mode", 0},    {"ft_0", 1},    {"f_0", 100},   {"g_0", 1.41f}, {"q_0", 0.7f},
                 {"ft_1", 1},    {"f_1", 300},   {"g_1", 0.79f}, {"q_1", 1},     {"ft_2", 1},
                 {"f_2", 1000},  {"g_2", 1.58f}, {"q_2", 2},     {"ft_3", 1},    {"f_3", 3000},
                 {"g_3", 0.84f}, {"q_3", 1},     {"ft_4", 1},    {"f_4", 10000}, {"g_4", 1.41f},
                 {"q_4", 0.7f}});
#else
    auto r = std::make_unique<ClapRig>("", false, Values{});
    r->ok = false;
    r->error = "built without lilv";
    return r;
#endif
}

using Clock = std::chrono::steady_clock;

// Forces the plugin's kernel build for the instances activated while it lives (see the
// top of the file); ok is false when this CPU cannot run the path.
class KernelPath {
public:
    explicit KernelPath(int64_t level) {
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
        ok = level < 1 || (level == 1 && avx2) || (level == 2 && avx2 && avx512);
        if (level >= 0) setenv("OEQ_KERNEL", std::to_string(level).c_str(), 1);
    }
    ~KernelPath() { unsetenv("OEQ_KERNEL"); }
    KernelPath(const KernelPath&) = delete;
    KernelPath& operator=(const KernelPath&) = delete;
    bool ok = false;
};

// The path of a benchmark's argument `arg`; false (and the benchmark skipped) when this
// CPU cannot run it.
bool usePath(benchmark::State& st, int arg, std::unique_ptr<KernelPath>& path) {
    path = std::make_unique<KernelPath>(st.range(arg));
    if (!path->ok) st.SkipWithError("this CPU cannot run the kernel path asked for");
    return path->ok;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The processors in turn, one timed group of blocks each per iteration (the order
// rotates, so none always runs right after another); median ns per stereo frame of each.
// between(i) runs before every block of processor i, untimed.
template <class Between>
std::vector<double> interleave(benchmark::State& st, const std::vector<Stereo*>& rigs,
                               const std::vector<uint32_t>& blocks, bool silent,
                               Between&& between) {
    for (Stereo* r : rigs)
        if (!r->ok) {
            st.SkipWithError(r->error.c_str());
            return {};
        }
    const size_t n = rigs.size();
    std::vector<size_t> at(n, 0);
    auto group = [&](size_t i) {
        const uint32_t b = blocks[i];
        for (uint32_t f = 0; f < std::max(GROUP, b); f += b) {
            between(i);
            rigs[i]->block(at[i], b, silent);
            at[i] = (at[i] + b) % (SOURCE - MAX_BLOCK);
        }
    };
    // Warm up: a second of audio each (for an idle figure, more than two seconds of it).
    for (int k = 0; k < (silent ? 120 : 48); ++k)
        for (size_t i = 0; i < n; ++i) group(i);
    std::vector<std::vector<double>> ns(n);
    size_t turn = 0;
    for (auto _ : st) {
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (turn + k) % n;
            const auto t0 = Clock::now();
            group(i);
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            ns[i].push_back(s * 1e9 / std::max(GROUP, blocks[i]));
        }
        ++turn;
    }
    for (Stereo* r : rigs) benchmark::DoNotOptimize(r->outSample(1, 0));
    std::vector<double> med(n);
    for (size_t i = 0; i < n; ++i) med[i] = median(ns[i]);
    return med;
}

std::vector<double> interleave(benchmark::State& st, const std::vector<Stereo*>& rigs,
                               const std::vector<uint32_t>& blocks, bool silent) {
    return interleave(st, rigs, blocks, silent, [](size_t) {});
}

// Orvel EQ, ZamEQ2 and LSP side by side; a peer that cannot be loaded is left out (its
// figures are then missing) rather than stopping the comparison.
void sideBySide(benchmark::State& st, uint32_t block, bool silent) {
    auto a = orvel(), b = zam(), c = lsp(), d = base();
    std::vector<Stereo*> rigs{a.get()};
    const char* names[] = {"orvel", "zam", "lsp", "base"};
    std::vector<int> which{0};
    if (b->ok) rigs.push_back(b.get()), which.push_back(1);
    if (c->ok) rigs.push_back(c.get()), which.push_back(2);
    if (d && d->ok) rigs.push_back(d.get()), which.push_back(3);
    if (!b->ok || !c->ok) st.SetLabel("missing peer: " + b->error + " " + c->error);
    const std::vector<double> med =
        interleave(st, rigs, std::vector<uint32_t>(rigs.size(), block), silent);
    if (med.empty()) return;
    for (size_t i = 0; i < med.size(); ++i) {
        st.counters[std::string(names[which[i]]) + "_ns/frame"] = med[i];
        if (i > 0)
            st.counters[std::string("orvel/") + names[which[i]]] = med[i] > 0 ? med[0] / med[i] : 0;
    }
    st.counters["orvel_core%@48k"] = med[0] * RATE * 1e-9 * 100;
}

void BM_Sweep(benchmark::State& st) {
    std::unique_ptr<KernelPath> path;
    if (!usePath(st, 1, path)) return;
    sideBySide(st, uint32_t(st.range(0)), false);
}

void BM_Idle(benchmark::State& st) {
    sideBySide(st, 256, true);
}

// Orvel EQ in 32-frame blocks against a second instance in 256-frame blocks.
void BM_SmallBlocks(benchmark::State& st) {
    std::unique_ptr<KernelPath> path;
    if (!usePath(st, 0, path)) return;
    auto a = orvel(), b = orvel();
    const std::vector<double> med = interleave(st, {a.get(), b.get()}, {32, 256}, false);
    if (med.empty()) return;
    st.counters["b32_ns/frame"] = med[0];
    st.counters["b256_ns/frame"] = med[1];
    st.counters["ratio"] = med[1] > 0 ? med[0] / med[1] : 0;
}

// Bands gliding: the values alternate between from and to every 256-frame block, so no
// band ever comes to rest (a glide takes 20 ms, about 960 frames); the steady figure
// beside it.
void glide(benchmark::State& st, const Values& from, const Values& to) {
    std::unique_ptr<KernelPath> path;
    if (!usePath(st, 0, path)) return;
    auto a = orvel(), b = orvel(), c = base();
    std::vector<Stereo*> rigs{a.get(), b.get()};
    if (c) rigs.push_back(c.get()); // the earlier build, gliding alike
    bool flipA = false, flipC = false;
    const std::vector<double> med =
        interleave(st, rigs, std::vector<uint32_t>(rigs.size(), 256), false, [&](size_t i) {
            if (i == 0) a->change((flipA = !flipA) ? from : to);
            if (i == 2) c->change((flipC = !flipC) ? from : to);
        });
    if (med.empty()) return;
    st.counters["glide_ns/frame"] = med[0];
    st.counters["steady_ns/frame"] = med[1];
    st.counters["glide/steady"] = med[1] > 0 ? med[0] / med[1] : 0;
    if (c) {
        st.counters["base_glide_ns/frame"] = med[2];
        st.counters["glide/base"] = med[2] > 0 ? med[0] / med[2] : 0;
    }
}

void BM_Glide(benchmark::State& st) {
    glide(st, GLIDE_A, GLIDE_B);
}

// The five gains gliding, nothing else moving.
void BM_GainGlide(benchmark::State& st) {
    glide(st, GAINS_A, GAINS_B);
}

#ifdef OEQ_VST3_FILE
// The CLAP plugin and the same plugin through the VST3 bridge, alternating; "ratio" is
// the VST3 path's cost over the CLAP path's (the bridge's overhead).
void BM_ClapVsVst3(benchmark::State& st) {
    auto a = orvel();
    Vst3Rig b(ORVEL_VALUES);
    const std::vector<double> med = interleave(st, {a.get(), &b}, {256, 256}, false);
    if (med.empty()) return;
    st.counters["clap_ns/frame"] = med[0];
    st.counters["vst3_ns/frame"] = med[1];
    st.counters["ratio"] = med[0] > 0 ? med[1] / med[0] : 0;
}
BENCHMARK(BM_ClapVsVst3)->MinTime(1.0);
#endif

// What the host side of the idle figures costs by itself: the rig copying a silent
// stereo block into its buffers, without a process call.
void BM_HarnessCopyOnly(benchmark::State& st) {
    oeqhost::PortSpec port{2, oeqhost::Width::F32};
    oeqhost::Process p({port}, {port}, 256);
    std::vector<double> ns;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        for (uint32_t k = 0; k < GROUP; k += 256)
            for (int c = 0; c < 2; ++c) {
                fill(p.in(0, c), source(c), 256, true);
                benchmark::DoNotOptimize(p.in(0, c));
            }
        benchmark::ClobberMemory();
        ns.push_back(std::chrono::duration<double>(Clock::now() - t0).count() * 1e9 / GROUP);
    }
    st.counters["ns/frame"] = median(ns);
}

} // namespace

// The five Channels modes side by side: a single part (mid, side, left, right) runs one
// channel through the filters, stereo two in the lanes of one kernel.
void BM_Channels(benchmark::State& st) {
    const char* names[] = {"stereo", "mid", "side", "left", "right"};
    const char* file = std::getenv("OEQ_BENCH_CLAP");
    std::vector<std::unique_ptr<Stereo>> rigs;
    std::vector<Stereo*> ptrs;
    for (int mode = 0; mode < 5; ++mode) {
        Values v = ORVEL_VALUES;
        v.push_back({17, double(mode)});
        rigs.push_back(std::make_unique<ClapRig>(file && *file ? file : OEQ_CLAP_FILE, false, v));
        ptrs.push_back(rigs.back().get());
    }
    const std::vector<double> med =
        interleave(st, ptrs, std::vector<uint32_t>(ptrs.size(), 256), false);
    if (med.empty()) return;
    for (size_t i = 0; i < med.size(); ++i) {
        st.counters[std::string(names[i]) + "_ns/frame"] = med[i];
        if (i > 0)
            st.counters[std::string(names[i]) + "/stereo"] = med[0] > 0 ? med[i] / med[0] : 0;
    }
}

BENCHMARK(BM_Sweep)
    ->ArgNames({"block", "path"})
    ->ArgsProduct({{32, 64, 256, 1024}, {-1}})
    ->ArgsProduct({{32, 256}, {0, 1, 2}})
    ->MinTime(1.0);
BENCHMARK(BM_SmallBlocks)->ArgName("path")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);
BENCHMARK(BM_Glide)->ArgName("path")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);
BENCHMARK(BM_GainGlide)->ArgName("path")->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->MinTime(1.0);
BENCHMARK(BM_Idle)->MinTime(0.5);
BENCHMARK(BM_Channels)->MinTime(1.0);
BENCHMARK(BM_HarnessCopyOnly)->MinTime(0.2);
BENCHMARK_MAIN();
