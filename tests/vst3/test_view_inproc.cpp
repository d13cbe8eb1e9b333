// The plugin's own resize request (clap_host_gui.request_resize, called here on the
// host record the bridge gave the plugin) reaches the host's IPlugFrame as resizeView,
// and the frame's answer (onSize) resizes the editor's window.
#include <clap/ext/gui.h>

#include "fixture.h"
#include "params/instance.h"
#include "vst3/bridge.h"
// After the VST3 headers: Xlib's macros (None, Bool, Status) would clash with them.
#include "../editor/xhost.h"

using namespace oeqvsttest;
using Steinberg::ViewRect;

TEST(ViewInProcess, ResizeRequestReachesTheFrame) {
    Display* x = oeqtest::openHostDisplay();
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(oeqtest::hostHandler);
    oeqtest::hostErrors().clear();
    const Window host = oeqtest::hostWindow(x, 1400, 693);
    auto p = makePlugin();
    const clap_host* h = fromClap(oeqvst::clapPluginOf(p->component))->host;
    auto* hostGui = static_cast<const clap_host_gui*>(h->get_extension(h, CLAP_EXT_GUI));
    ASSERT_NE(hostGui, nullptr);
    EXPECT_FALSE(hostGui->request_resize(h, 1000, 495)) << "no view";

    Steinberg::IPlugView* view = p->controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(hostGui->request_resize(h, 1000, 495)) << "no frame";
    oeqvsthost::Frame frame;
    ASSERT_EQ(view->setFrame(&frame), Steinberg::kResultTrue);
    ASSERT_EQ(
        view->attached(reinterpret_cast<void*>(host), Steinberg::kPlatformTypeX11EmbedWindowID),
        kResultOk);
    EXPECT_TRUE(hostGui->request_resize(h, 1000, 495));
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0].getWidth(), 1000);
    EXPECT_EQ(frame.resizes[0].getHeight(), 495);
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), 1000);
    auto kids = oeqtest::children(x, host);
    ASSERT_EQ(kids.size(), 1u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, kids[0], &a));
    EXPECT_EQ(a.width, 1000);
    EXPECT_EQ(a.height, 495);

    ASSERT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_FALSE(hostGui->request_resize(h, 1400, 693)) << "the frame is gone";
    EXPECT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(view->release(), 0u);
    p.reset();
    for (auto& e : oeqtest::hostErrors()) ADD_FAILURE() << "X error " << e.code;
    XCloseDisplay(x);
}
