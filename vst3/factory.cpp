/*
 * Serves the VST3 factory interfaces from a CLAP plugin factory: each CLAP plugin, taken by index,
 * is one VST3 class whose id is classIdOf over its CLAP id. Factory::instance keeps one static
 * object and points it at the CLAP factory it is given. Every query goes through descriptor(),
 * which checks the index and treats a descriptor without an id as absent. createInstance finds a
 * class by recomputing each descriptor's id and comparing 16 bytes, then builds a Bridge for it,
 * and categoriesOf turns CLAP feature strings into the '|'-separated sub-category string.
 */
#include "vst3/factory.h"

#include <cstring>

#include "vst3/bridge.h"
#include "vst3/classid.h"
#include "vst3/guard.h"
#include "vst3/text.h"

namespace oeqvst {

using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PClassInfoW;
using Steinberg::PFactoryInfo;

namespace {
int32 countClassesOf(const clap_plugin_factory* f) {
    if (!f || !f->get_plugin_count) return 0;
    const uint32_t n = f->get_plugin_count(f);
    // The cap keeps the count a positive int32 and bounds the id search in createInstance; without
    // it a count above 2^31 would turn negative on the cast.
    return n > 4096 ? 4096 : int32(n);
}
} // namespace

Factory& Factory::instance(const clap_plugin_factory* clap) {
    // clap_ is overwritten on every call, so all later queries describe the factory passed in most
    // recently.
    static Factory f;
    f.clap_ = clap;
    return f;
}

tresult Factory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (isIid<FUnknown>(iid) || isIid<Steinberg::IPluginFactory>(iid) ||
        isIid<Steinberg::IPluginFactory2>(iid) || isIid<Steinberg::IPluginFactory3>(iid)) {
        // The reference is taken before the pointer is handed out; the caller owns it and gives it
        // back through release.
        addRef();
        *obj = static_cast<Steinberg::IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

const clap_plugin_descriptor* Factory::descriptor(int32 index) const {
    if (!clap_ || index < 0 || index >= countClassesOf(clap_)) return nullptr;
    const clap_plugin_descriptor* d = clap_->get_plugin_descriptor(clap_, uint32_t(index));
    // Without an id no class id can be derived, so getClassInfo* answer kInvalidArgument for that
    // index and createInstance passes over it.
    return d && d->id ? d : nullptr;
}

int32 Factory::countClasses() {
    return countClassesOf(clap_);
}

tresult Factory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = {};
    // The factory's vendor and url come from the first plugin; with no plugins they stay empty
    // strings.
    const clap_plugin_descriptor* d = descriptor(0);
    copyText(d ? d->vendor : "", info->vendor, PFactoryInfo::kNameSize);
    copyText(d ? d->url : "", info->url, PFactoryInfo::kURLSize);
    copyText("", info->email, PFactoryInfo::kEmailSize);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

namespace {
// The fields every version of the class information shares.
template <class Info> void fillCommon(Info* info, const clap_plugin_descriptor* d) {
    *info = {};
    // cid is 16 bytes, so classIdOf writes the class id straight into it in the same layout
    // createInstance later compares against.
    classIdOf(d->id, reinterpret_cast<uint8_t*>(info->cid));
    info->cardinality = PClassInfo::kManyInstances;
    copyText(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
}
} // namespace

tresult Factory::getClassInfo(int32 index, PClassInfo* info) try {
    const clap_plugin_descriptor* d = descriptor(index);
    if (!info || !d) return kInvalidArgument;
    fillCommon(info, d);
    copyText(d->name, info->name, PClassInfo::kNameSize);
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Factory::getClassInfo2(int32 index, PClassInfo2* info) try {
    const clap_plugin_descriptor* d = descriptor(index);
    if (!info || !d) return kInvalidArgument;
    fillCommon(info, d);
    copyText(d->name, info->name, PClassInfo::kNameSize);
    info->classFlags = 0; // component and controller are one object
    copyText(categoriesOf(d->features).c_str(), info->subCategories,
             PClassInfo2::kSubCategoriesSize);
    copyText(d->vendor, info->vendor, PClassInfo2::kVendorSize);
    copyText(d->version, info->version, PClassInfo2::kVersionSize);
    copyText(kVstVersionString, info->sdkVersion, PClassInfo2::kVersionSize);
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) try {
    const clap_plugin_descriptor* d = descriptor(index);
    if (!info || !d) return kInvalidArgument;
    fillCommon(info, d);
    // Names, vendor and versions go out as UTF-16 here, while subCategories stays 8-bit text in
    // this structure.
    toUtf16(d->name, info->name, PClassInfo::kNameSize);
    info->classFlags = 0;
    copyText(categoriesOf(d->features).c_str(), info->subCategories,
             PClassInfoW::kSubCategoriesSize);
    toUtf16(d->vendor, info->vendor, PClassInfoW::kVendorSize);
    toUtf16(d->version, info->version, PClassInfoW::kVersionSize);
    toUtf16(kVstVersionString, info->sdkVersion, PClassInfoW::kVersionSize);
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Factory::createInstance(FIDString cid, FIDString iid, void** obj) try {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (int32 i = 0; i < countClasses(); ++i) {
        const clap_plugin_descriptor* d = descriptor(i);
        uint8_t id[16];
        if (!d) continue;
        classIdOf(d->id, id);
        // The host's cid is read as exactly 16 bytes and must match byte for byte the id
        // getClassInfo reported.
        if (std::memcmp(id, cid, 16) != 0) continue;
        // The reference queryInterface takes is the caller's; b's own goes with b.
        IPtr<Bridge> b = Steinberg::owned(new Bridge(clap_, d->id));
        // Whatever queryInterface answers is returned as is; the IPtr drops its own reference on
        // return either way.
        return b->queryInterface(iid, obj);
    }
    // No class of this module has that id.
    return kResultFalse;
} catch (...) {
    return failure();
}

std::string categoriesOf(const char* const* features) {
    static const struct {
        const char* clap;
        const char* vst3;
    } MAP[] = {
        {"equalizer", "EQ"},
        {"filter", "Filter"},
        {"delay", "Delay"},
        {"reverb", "Reverb"},
        {"distortion", "Distortion"},
        {"compressor", "Dynamics"},
        {"limiter", "Dynamics"},
        {"expander", "Dynamics"},
        {"gate", "Dynamics"},
        {"transient-shaper", "Dynamics"},
        {"analyzer", "Analyzer"},
        {"pitch-shifter", "Pitch Shift"},
        {"restoration", "Restoration"},
        {"mastering", "Mastering"},
        {"surround", "Surround"},
        {"spatial", "Spatial"},
    };
    bool instrument = false;
    std::string out;
    // A first pass looks only for "instrument", so the plugin type leads the string wherever that
    // feature sits in the list.
    for (const char* const* f = features; f && *f; ++f)
        if (!std::strcmp(*f, "instrument")) instrument = true;
    out = instrument ? "Instrument" : "Fx";
    for (const char* const* f = features; f && *f; ++f) {
        for (const auto& m : MAP) {
            if (std::strcmp(*f, m.clap) != 0) continue;
            const std::string part = std::string("|") + m.vst3;
            // Mapped names are added once, in feature order: {"compressor", "limiter"} gives
            // "Fx|Dynamics", because the search for "|Dynamics|" in "Fx|Dynamics|" finds it. The
            // trailing '|' on both sides keeps one name from matching the start of a longer one.
            if ((out + "|").find(part + "|") == std::string::npos) out += part;
        }
    }
    return out;
}

} // namespace oeqvst
