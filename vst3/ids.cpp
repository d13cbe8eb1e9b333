// Interface ids of the editor-view interfaces. The SDK defines the other interface ids
// in its own id files (funknown.cpp, coreiids.cpp, vstinitiids.cpp), which the build
// compiles as they are; these few live in a helper source of the SDK that is not
// otherwise needed.
#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux {
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
} // namespace Linux
} // namespace Steinberg
