// The module's VST3 factory (IPluginFactory, 2 and 3): one audio effect class per
// plugin of the CLAP plugin factory, described from its CLAP descriptor.
#pragma once

#include <clap/plugin-factory.h>

#include <string>

#include "vst3/sdk.h"

namespace oeqvst {

class Factory final : public Steinberg::IPluginFactory3 {
public:
    // The one factory of the module, serving `clap` (set on every GetPluginFactory).
    static Factory& instance(const clap_plugin_factory* clap);

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override { return refs_ > 1 ? --refs_ : 1; } // static

    tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, Steinberg::PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, Steinberg::PClassInfo2* info) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, Steinberg::PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    Factory() = default;
    const clap_plugin_descriptor* descriptor(int32 index) const;
    std::atomic<uint32> refs_{1};
    const clap_plugin_factory* clap_ = nullptr;
};

// The VST3 sub-categories ("Fx|EQ") of a CLAP feature list (null-terminated; null
// allowed): the plugin type first, then what the features say it does.
std::string categoriesOf(const char* const* features);

} // namespace oeqvst
