// A failed allocation inside a VST3 entry point reaches the host as that entry point's
// failure result, never as an exception: this program replaces operator new with one
// that throws on demand, makes each allocation of an entry point fail in turn (the
// first, then the second, ...) until the call runs through without failing, and checks
// every failed call's result and that the object still works afterwards. (Under
// AddressSanitizer the same runs also show that nothing half made is leaked.)
#include <clap/entry.h>

#include <cstdlib>
#include <new>

#include "fixture.h"

extern "C" {
Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
bool ModuleEntry(void*);
bool ModuleExit();
extern const clap_plugin_entry clap_entry;
}

namespace {
// Allocations on this thread still allowed before one throws; -1: none throws.
thread_local long allowed = -1;
thread_local bool threw = false;
} // namespace

void* operator new(std::size_t n) {
    if (allowed == 0) {
        allowed = -1;
        threw = true;
        throw std::bad_alloc();
    }
    if (allowed > 0) --allowed;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace oeqvsttest;
using Steinberg::FUnknownPtr;
using Steinberg::IPtr;

namespace {

// Calls `call` with its first, second, ... allocation failing, handing each result to
// `failed`, until a call allocates no more than it was allowed; answers the number of
// allocations that call made.
template <class Call, class Failed> long eachFailure(Call call, Failed failed) {
    for (long k = 0; k < 100000; ++k) {
        allowed = k;
        threw = false;
        auto r = call();
        allowed = -1;
        if (!threw) return k;
        failed(r, k);
    }
    ADD_FAILURE() << "no end to the allocations";
    return -1;
}

bool isFailure(tresult r) {
    return r != kResultOk && r != Steinberg::kResultTrue;
}

// The component through the module's own factory, not yet initialised.
IPtr<Vst::IComponent> newComponent() {
    static const void* volatile keep = &clap_entry; // links the entry record in
    (void)keep;
    Steinberg::IPluginFactory* f = GetPluginFactory();
    void* obj = nullptr;
    if (!f || f->createInstance(reinterpret_cast<const char*>(CLASS_ID), Vst::IComponent::iid,
                                &obj) != kResultOk)
        return {};
    return Steinberg::owned(static_cast<Vst::IComponent*>(obj));
}

} // namespace

// Runs first: the module is not yet initialised, so GetPluginFactory has to find and
// initialise the CLAP entry (and allocates doing so).
TEST(ThrowingAllocation, ModuleEntryPoints) {
    static const void* volatile keep = &clap_entry;
    (void)keep;
    const long n = eachFailure(
        [] { return GetPluginFactory(); },
        [](Steinberg::IPluginFactory* f, long k) { EXPECT_EQ(f, nullptr) << "allocation " << k; });
    EXPECT_GT(n, 0);
    Steinberg::IPluginFactory* f = GetPluginFactory();
    ASSERT_NE(f, nullptr);
    f->release();
    EXPECT_TRUE(ModuleEntry(nullptr));
    EXPECT_TRUE(ModuleExit());
}

TEST(ThrowingAllocation, FactoryEntryPoints) {
    Steinberg::IPluginFactory* f = GetPluginFactory();
    ASSERT_NE(f, nullptr);
    FUnknownPtr<Steinberg::IPluginFactory2> f2(f);
    FUnknownPtr<Steinberg::IPluginFactory3> f3(f);
    ASSERT_TRUE(f2 && f3);
    auto expectOutOfMemory = [](tresult r, long k) {
        EXPECT_EQ(r, Steinberg::kOutOfMemory) << "allocation " << k;
    };
    Steinberg::PClassInfo info;
    Steinberg::PClassInfo2 info2;
    Steinberg::PClassInfoW infoW;
    EXPECT_GT(eachFailure([&] { return f->getClassInfo(0, &info); }, expectOutOfMemory), 0);
    EXPECT_GT(eachFailure([&] { return f2->getClassInfo2(0, &info2); }, expectOutOfMemory), 0);
    EXPECT_GT(eachFailure([&] { return f3->getClassInfoUnicode(0, &infoW); }, expectOutOfMemory),
              0);
    EXPECT_EQ(std::string(info2.subCategories), "Fx|EQ") << "the last call ran through";
    const long n = eachFailure(
        [&] {
            void* obj = reinterpret_cast<void*>(1);
            const tresult r = f->createInstance(reinterpret_cast<const char*>(CLASS_ID),
                                                Vst::IComponent::iid, &obj);
            if (r == kResultOk) static_cast<Vst::IComponent*>(obj)->release();
            EXPECT_EQ(obj == nullptr, r != kResultOk);
            return r;
        },
        expectOutOfMemory);
    EXPECT_GT(n, 0);
    f->release();
}

// Initialise, activate, state both ways, a value's text and the editor view, each with
// every allocation failing in turn; the component still works after each failure.
TEST(ThrowingAllocation, ComponentEntryPoints) {
    IPtr<Vst::IComponent> c = newComponent();
    ASSERT_TRUE(c);
    auto expectFailure = [](tresult r, long k) {
        EXPECT_TRUE(isFailure(r)) << "allocation " << k << " gave " << r;
    };
    EXPECT_GT(eachFailure([&] { return c->initialize(nullptr); }, expectFailure), 0);
    FUnknownPtr<Vst::IAudioProcessor> proc(c);
    FUnknownPtr<Vst::IEditController> ctl(c);
    ASSERT_TRUE(proc && ctl);
    oeqvsthost::Handler handler;
    EXPECT_EQ(ctl->setComponentHandler(&handler), Steinberg::kResultTrue);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000};
    ASSERT_EQ(proc->setupProcessing(setup), kResultOk);
    // Activation takes no memory at all (the work buffers are part of the instance, of a
    // size no announced block changes): it cannot fail for want of it.
    EXPECT_EQ(eachFailure([&] { return c->setActive(true); }, expectFailure), 0);
    ASSERT_EQ(c->setActive(false), kResultOk);

    oeqvsthost::Stream saved;
    EXPECT_GT(eachFailure(
                  [&] {
                      saved.data.clear();
                      saved.pos = 0;
                      return c->getState(&saved);
                  },
                  expectFailure),
              0);
    ASSERT_FALSE(saved.data.empty());
    oeqvsthost::Stream in(saved.data);
    EXPECT_GT(eachFailure(
                  [&] {
                      in.pos = 0;
                      return c->setState(&in);
                  },
                  expectFailure),
              0);
    Vst::String128 text;
    eachFailure([&] { return ctl->getParamStringByValue(OUTPUT, 0.75, text); }, expectFailure);
    EXPECT_EQ(ctl->getParamStringByValue(OUTPUT, 0.75, text), kResultOk);

    // The view (the editor's window is made only when the host attaches it). The
    // editor may go without its timer when that registration fails, so a view can
    // come back; then it is a working one.
    int views = 0;
    const long n = eachFailure(
        [&] {
            IPtr<Steinberg::IPlugView> v =
                Steinberg::owned(ctl->createView(Vst::ViewType::kEditor));
            return v;
        },
        [&](const IPtr<Steinberg::IPlugView>& v, long k) {
            if (!v) return;
            ++views;
            Steinberg::ViewRect r;
            EXPECT_EQ(v->getSize(&r), kResultOk) << "allocation " << k;
        });
    EXPECT_GT(n, views) << "most failures give no view";
    EXPECT_EQ(c->terminate(), kResultOk);
}
