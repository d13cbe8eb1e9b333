// oeq-loadcheck: loads installed plugins the way a host does and says whether they work.
// For each path, a .clap file or a .vst3 bundle folder (or the shared object inside
// one), it dlopens the object, reads its factory, creates the first plugin, activates
// it at 48 kHz and processes one block of a 1 kHz stereo sine, which must come out
// finite and not silent. One line per path; exit status 0 only when every path passed.
//
// It needs nothing but libc, libstdc++ and the object itself, so it runs on a bare
// system where the package was just installed.
//
// Usage: oeq-loadcheck PATH...

#include "host/host.h"
#include "host/vst3/vst3host.h"

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr double RATE = 48000;
constexpr int FRAMES = 512;

struct Result {
    bool ok = false;
    std::string text; // what was found, or why it failed
};

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bundle's shared object: the one .so in Contents/x86_64-linux ("" when none).
std::string bundleObject(const std::string& bundle) {
    const std::string dir = bundle + "/Contents/x86_64-linux";
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) found = dir + "/" + n;
        }
        closedir(d);
    }
    return found;
}

void sine(float* l, float* r) {
    for (int i = 0; i < FRAMES; ++i)
        l[i] = r[i] = float(0.5 * std::sin(2 * M_PI * 1000 * i / RATE));
}

// True when both channels hold only finite samples and some signal.
bool audible(const float* l, const float* r) {
    double sum = 0;
    for (int i = 0; i < FRAMES; ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return false;
        sum += double(l[i]) * l[i] + double(r[i]) * r[i];
    }
    return sum > 1e-3;
}

Result checkClap(const std::string& path) {
    std::string err;
    auto lib = oeqhost::Library::open(path, &err);
    if (!lib) return {false, err};
    if (lib->count() < 1) return {false, "the factory offers no plugin"};
    const clap_plugin_descriptor* d = lib->descriptor(0);
    std::vector<std::string> violations;
    oeqhost::HostOptions ho;
    ho.name = "oeq-loadcheck";
    ho.onViolation = [&](const std::string& v) { violations.push_back(v); };
    bool ok = false;
    uint32_t params = 0;
    {
        auto inst = oeqhost::Instance::create(*lib, nullptr, ho, &err);
        if (!inst) return {false, "cannot create the plugin: " + err};
        if (auto* p = inst->ext<clap_plugin_params>(CLAP_EXT_PARAMS))
            params = p->count(inst->plugin());
        oeqhost::Process proc({{2}}, {{2}}, FRAMES);
        sine(proc.in(0, 0), proc.in(0, 1));
        proc.framesCount = FRAMES;
        ok = inst->activate(RATE, 1, FRAMES) && inst->start() &&
             inst->process(proc) == CLAP_PROCESS_CONTINUE &&
             audible(proc.out(0, 0), proc.out(0, 1));
    }
    if (!violations.empty()) return {false, "host rule broken: " + violations.front()};
    if (!ok) return {false, "activating or processing failed"};
    return {true, std::string("\"") + d->name + "\" id=" + d->id + " version=" + d->version +
                      " params=" + std::to_string(params)};
}

Result checkVst3(const std::string& so) {
    std::string err;
    auto mod = oeqvsthost::Module::open(so, &err);
    if (!mod) return {false, err};
    Steinberg::PClassInfo info;
    if (mod->factory()->countClasses() < 1 ||
        mod->factory()->getClassInfo(0, &info) != Steinberg::kResultOk)
        return {false, "the factory offers no class"};
    std::string version = "?";
    void* obj = nullptr;
    if (mod->factory()->queryInterface(Steinberg::IPluginFactory2::iid, &obj) ==
            Steinberg::kResultOk &&
        obj) {
        auto* f2 = static_cast<Steinberg::IPluginFactory2*>(obj);
        Steinberg::PClassInfo2 i2;
        if (f2->getClassInfo2(0, &i2) == Steinberg::kResultOk) version = i2.version;
        f2->release();
    }
    bool ok = false;
    {
        auto plug = oeqvsthost::Plugin::create(*mod, &err);
        if (!plug) return {false, "cannot create the component: " + err};
        oeqvsthost::Block block(2, 2, FRAMES);
        sine(block.in(0), block.in(1));
        ok = plug->start(RATE, FRAMES) && plug->process(block.data()) == Steinberg::kResultOk &&
             audible(block.out(0), block.out(1));
    }
    if (!ok) return {false, "activating or processing failed"};
    return {true, std::string("\"") + info.name + "\" category=\"" + info.category +
                      "\" version=" + version};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: oeq-loadcheck PATH...   (a .clap file or a .vst3 bundle)\n");
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const bool bundle = isDir(path);
        const bool vst3 = bundle || path.find(".vst3/") != std::string::npos;
        Result r;
        if (vst3) {
            const std::string so = bundle ? bundleObject(path) : path;
            r = so.empty() ? Result{false, "no shared object in the bundle"} : checkVst3(so);
        } else {
            r = checkClap(path);
        }
        std::printf("%s %s %s: %s\n", r.ok ? "OK" : "FAILED", vst3 ? "vst3" : "clap", path.c_str(),
                    r.text.c_str());
        if (!r.ok) ++failed;
    }
    return failed ? 1 : 0;
}
