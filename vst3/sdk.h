// The VST3 interface headers the bridge is written against (VST3 SDK 3.7.2, interfaces
// only), gathered in one place.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>

namespace oeqvst {

using Steinberg::FIDString;
using Steinberg::FUnknown;
using Steinberg::int32;
using Steinberg::IPtr;
using Steinberg::kInvalidArgument;
using Steinberg::kNoInterface;
using Steinberg::kNotImplemented;
using Steinberg::kNotInitialized;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::TBool;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::uint32;

// True when the interface id `iid` names interface I.
template <class I> inline bool isIid(const TUID iid, const I* = nullptr) {
    return iid && Steinberg::FUnknownPrivate::iidEqual(iid, I::iid);
}

// Reference count of a COM-style object; the object deletes itself at zero.
class RefCount {
public:
    uint32 add() { return ++n_; }
    // The count after the release; the caller deletes the object when it is 0.
    uint32 release() { return --n_; }

private:
    std::atomic<uint32> n_{1};
};

} // namespace oeqvst
