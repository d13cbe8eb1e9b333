// The editor as a VST3 view, through the built bundle and a real X server: the view's
// type and sizes, the editor's window under the host's, drawn on the ticks of the
// host's run loop (the frame's Linux IRunLoop serves the plugin's 33 ms timer),
// removed and attached again, and edits made with XTest reaching the component
// handler on the main thread, with the plugin inactive and with an audio thread running.
#include "fixture.h"
// After the VST3 headers: Xlib's macros (None, Bool, Status) would clash with them.
#include "../editor/xhost.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace oeqvsttest;
using oeqtest::children;
using oeqtest::pixelAt;
using oeqtest::tickUntil;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::ViewRect;
using Call = oeqvsthost::Handler::Call;

namespace {

const char* const X11 = Steinberg::kPlatformTypeX11EmbedWindowID;

// Window point of a faceplate point at the default 1400 px (faceplate scale 0.7).
constexpr double fp(double v) {
    return v * 0.7;
}

class View : public ::testing::Test {
protected:
    Display* x = nullptr;
    Window host = 0;
    std::unique_ptr<oeqvsthost::Plugin> p;
    oeqvsthost::Frame frame;
    Steinberg::IPlugView* view = nullptr;

    void SetUp() override {
        x = oeqtest::openHostDisplay();
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(oeqtest::hostHandler);
        oeqtest::hostErrors().clear();
        host = oeqtest::hostWindow(x, 1400, 693);
        p = makePlugin();
        ASSERT_TRUE(p);
        view = p->controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            EXPECT_EQ(view->release(), 0u);
        }
        EXPECT_TRUE(frame.timers.empty()) << "a timer left with the host";
        p.reset();
        if (x) XCloseDisplay(x);
    }
    void tick() {
        frame.tick();
        XSync(x, False);
    }
    Window editorWindow() {
        auto kids = children(x, host);
        return kids.size() == 1 ? kids[0] : 0;
    }
    bool lampLit() {
        const unsigned long px = pixelAt(x, editorWindow(), int(fp(1772)), int(fp(104)));
        return ((px >> 8) & 0xFF) > 200; // lamp on is 92, 255, 106; off 40, 70, 40
    }
    void attach() {
        ASSERT_EQ(view->setFrame(&frame), kResultTrue);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), X11), kResultOk);
    }
    void noHostErrors() {
        for (auto& e : oeqtest::hostErrors())
            ADD_FAILURE() << "an X error reached the host's handler: code " << e.code
                          << ", request " << e.request;
    }
    bool ended(Vst::ParamID id) {
        return !p->handler.calls.empty() && p->handler.calls.back().op == 'e' &&
               p->handler.calls.back().id == id;
    }
};

TEST_F(View, PlatformTypeSizesAndConstraintsBeforeAttach) {
    EXPECT_EQ(view->isPlatformTypeSupported(X11), kResultTrue);
    for (const char* other : {"HWND", "NSView", "UIView", "X11EmbedWindow", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_EQ(p->controller->createView(Vst::ViewType::kEditor), nullptr) << "one editor";

    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), 1400);
    EXPECT_EQ(r.getHeight(), 693);
    EXPECT_EQ(view->canResize(), kResultTrue);

    // The 2000:990 aspect, the width within 700..2600 px; the top left corner stays.
    const struct {
        ViewRect in;
        int32 w, h;
    } cases[] = {{{0, 0, 500, 100}, 700, 347},    {{0, 0, 1000, 1000}, 1000, 495},
                 {{0, 0, 2000, 990}, 2000, 990},  {{0, 0, 5000, 10}, 2600, 1287},
                 {{0, 0, 0, 0}, 700, 347},        {{30, 40, 1430, 50}, 1400, 693},
                 {{0, 0, 2600, 2000}, 2600, 1287}};
    for (auto cs : cases) {
        ViewRect c = cs.in;
        ASSERT_EQ(view->checkSizeConstraint(&c), kResultTrue);
        EXPECT_EQ(c.left, cs.in.left);
        EXPECT_EQ(c.top, cs.in.top);
        EXPECT_EQ(c.getWidth(), cs.w) << cs.in.getWidth() << "x" << cs.in.getHeight();
        EXPECT_EQ(c.getHeight(), cs.h) << cs.in.getWidth() << "x" << cs.in.getHeight();
    }
    // The frame's size, whatever it is, is the window's: the constraints were asked.
    ViewRect big(0, 0, 3000, 3000);
    ASSERT_EQ(view->onSize(&big), kResultOk);
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.getWidth(), 3000);
    EXPECT_EQ(r.getHeight(), 3000);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), Steinberg::kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), Steinberg::kInvalidArgument);
    EXPECT_EQ(view->getSize(nullptr), Steinberg::kInvalidArgument);
    EXPECT_EQ(view->removed(), kResultFalse) << "never attached";
}

TEST_F(View, AttachedDrawsOnTheRunLoopsTicksResizesAndAttachesAgain) {
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    ASSERT_EQ(frame.timers.size(), 1u) << "the plugin's timer, on the frame's run loop";
    EXPECT_EQ(frame.timers[0].periodMs, 33u);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(host), "HWND"), kResultFalse);
    EXPECT_TRUE(children(x, host).empty());
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), X11), kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(host), X11), kResultFalse) << "twice";
    const Window ed = editorWindow();
    ASSERT_NE(ed, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, ed, &a));
    EXPECT_EQ(a.width, 1400);
    EXPECT_EQ(a.height, 693);
    EXPECT_EQ(a.map_state, IsViewable);

    tick();
    EXPECT_TRUE(lampLit());
    // A value the host sets shows on the next tick of its run loop.
    ASSERT_EQ(p->controller->setParamNormalized(EQ_ON, 0), kResultOk);
    tick();
    EXPECT_FALSE(lampLit());
    ASSERT_EQ(p->controller->setParamNormalized(EQ_ON, 1), kResultOk);
    tick();
    EXPECT_TRUE(lampLit());

    ViewRect r(0, 0, 1000, 495);
    ASSERT_EQ(view->onSize(&r), kResultOk);
    XGetWindowAttributes(x, ed, &a);
    EXPECT_EQ(a.width, 1000);
    EXPECT_EQ(a.height, 495);

    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(children(x, host).empty());
    EXPECT_TRUE(frame.timers.empty()) << "the editor's timer goes with it";
    EXPECT_EQ(view->removed(), kResultFalse);

    // The same view again, at the size it had.
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), X11), kResultOk);
    ASSERT_NE(editorWindow(), 0u);
    ASSERT_EQ(frame.timers.size(), 1u);
    XGetWindowAttributes(x, editorWindow(), &a);
    EXPECT_EQ(a.width, 1000);
    r = ViewRect(0, 0, 1400, 693);
    ASSERT_EQ(view->onSize(&r), kResultOk);
    tick();
    EXPECT_TRUE(lampLit());
    ASSERT_EQ(view->removed(), kResultOk);
    noHostErrors();
}

TEST_F(View, ReleasedWhileAttachedTakesTheWindowAndTimerAway) {
    attach();
    tick();
    ASSERT_NE(editorWindow(), 0u);
    EXPECT_EQ(view->release(), 0u); // no removed() first
    view = nullptr;
    XSync(x, False);
    EXPECT_TRUE(children(x, host).empty());
    EXPECT_TRUE(frame.timers.empty());
    // A new view for the same component.
    view = p->controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    attach();
    tick();
    EXPECT_TRUE(lampLit());
    noHostErrors();
}

// A host may terminate and release the component while its view is still attached;
// the view then answers every call with a defined result until it is released.
TEST_F(View, ComponentGoneBeforeItsView) {
    attach();
    tick();
    ASSERT_NE(editorWindow(), 0u);
    p.reset();
    XSync(x, False);
    EXPECT_TRUE(children(x, host).empty());
    EXPECT_TRUE(frame.timers.empty());
    ViewRect r(0, 0, 1000, 495);
    EXPECT_EQ(view->getSize(&r), kResultFalse);
    EXPECT_NE(view->onSize(&r), kResultOk);
    EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(X11), kResultFalse);
    EXPECT_EQ(view->removed(), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(host), X11), kResultFalse);
    EXPECT_TRUE(children(x, host).empty());
    noHostErrors();
}

TEST_F(View, ClickWhileInactiveReachesTheHandler) {
    attach();
    tick();
    p->handler.calls.clear();
    oeqtest::click(x, fp(1772), fp(166)); // EQ ON button: off
    ASSERT_TRUE(tickUntil([&] { tick(); }, [&] { return ended(EQ_ON); }));
    const auto& c = p->handler.calls;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].op, 'b');
    EXPECT_EQ(c[1].op, 'p');
    EXPECT_EQ(c[1].value, 0.0);
    for (const Call& call : c) {
        EXPECT_EQ(call.id, EQ_ON);
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(p->controller->getParamNormalized(EQ_ON), 0.0);
    tick();
    EXPECT_FALSE(lampLit());
    noHostErrors();
}

TEST_F(View, DragWhileProcessingReachesTheHandlerOnTheMainThread) {
    ASSERT_TRUE(p->start(48000, 256));
    std::atomic<bool> run{true};
    std::thread audio([&] {
        oeqvsthost::Block b(2, 2, 256);
        while (run.load()) {
            p->process(b.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    attach();
    tick();
    p->handler.calls.clear();
    // MID 2 GAIN (parameter 5), dragged 50 px up.
    const double kx = fp(812), ky = fp(140);
    oeqtest::moveTo(x, kx, ky);
    oeqtest::button(x, 1, true);
    for (int dy = 10; dy <= 50; dy += 10) {
        oeqtest::moveTo(x, kx, ky - dy);
        tick();
    }
    oeqtest::button(x, 1, false);
    const bool done = tickUntil([&] { tick(); }, [&] { return ended(5); });
    run.store(false);
    audio.join();
    ASSERT_TRUE(done);
    const auto& c = p->handler.calls;
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c.front().op, 'b');
    for (size_t i = 1; i + 1 < c.size(); ++i) EXPECT_EQ(c[i].op, 'p') << i;
    for (const Call& call : c) {
        EXPECT_EQ(call.id, 5u);
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.op;
    }
    EXPECT_GT(c[c.size() - 2].value, 0.5) << "gain raised";
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(5), c[c.size() - 2].value);
    noHostErrors();
}

// A host whose window has a 32-bit ARGB visual, as compositing hosts make: the editor's
// window takes the parent's depth and visual, and its picture is the one it draws in a
// window of the default visual.
TEST_F(View, AnArgbParentShowsTheSamePictureAsADefaultOne) {
    const unsigned long argbBackground = 0x3050A0;
    // Beside the default one, so that neither covers the other.
    const Window argb = oeqtest::argbWindow(x, 1400, 0, 1400, 693, argbBackground);
    ASSERT_NE(argb, 0u) << "the X server offers no 32-bit TrueColor visual";
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    std::vector<uint32_t> pictures[2];
    int i = 0;
    for (Window parent : {host, argb}) {
        const unsigned long background = parent == argb ? argbBackground : 0;
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), X11), kResultOk);
        Window ed = 0;
        // A point on the faceplate photograph, never the parent's plain background.
        ASSERT_TRUE(tickUntil([&] { tick(); },
                              [&] {
                                  auto kids = children(x, parent);
                                  ed = kids.size() == 1 ? kids[0] : 0;
                                  return ed &&
                                         pixelAt(x, ed, int(fp(1000)), int(fp(120))) != background;
                              }))
            << "the editor draws in the parent";
        XWindowAttributes a, pa;
        ASSERT_TRUE(XGetWindowAttributes(x, ed, &a));
        ASSERT_TRUE(XGetWindowAttributes(x, parent, &pa));
        EXPECT_EQ(a.depth, pa.depth);
        EXPECT_EQ(a.visual, pa.visual);
        pictures[i++] = oeqtest::grab(x, ed, 1400, 693);
        ASSERT_EQ(view->removed(), kResultOk);
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_EQ(oeqtest::pixelsApart(pictures[0], pictures[1], 2), 0u)
        << "pixels that differ between the two parents";
    XDestroyWindow(x, argb);
    XSync(x, False);
    noHostErrors();
}

// A host whose frame keeps its own height when it narrows the view (as Ardour's does),
// its window with no background of its own: the strip below the smaller drawing must
// not keep the pixels of the earlier, larger frame. The editor's window takes the
// frame's size and its background fills what the drawing does not reach.
TEST_F(View, AFrameTallerThanTheDrawingShowsNothingStale) {
    const Window socket = oeqtest::hostWindow(x, 1400, 713, false);
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(socket), X11), kResultOk);
    ViewRect large(0, 0, 1400, 713);
    ASSERT_EQ(view->onSize(&large), kResultOk);
    tick();
    // Narrower: the drawing is 900 x 446, the frame 900 x 466.
    XResizeWindow(x, socket, 900, 466);
    XSync(x, False);
    ViewRect narrow(0, 0, 900, 466);
    ASSERT_EQ(view->onSize(&narrow), kResultOk);
    tick();
    EXPECT_EQ(oeqtest::pixelsNot(x, socket, 0, 446, 900, 20, 0x0A0A0A), 0)
        << "pixels of the strip below the drawing that are not its background";
    view->removed();
    XDestroyWindow(x, socket);
    XSync(x, False);
    noHostErrors();
}

// A host that closes the view from inside the calls an edit made in the editor brings:
// performEdit (of a push button) and restartComponent (of the range switch, whose gain
// texts change), the latter inside the editor's own tick. The tick ends cleanly
// (AddressSanitizer watches the rest) and nothing of the view is left.
TEST_F(View, AHostClosesTheViewFromInsideTheCallsItsEditsBring) {
    const struct {
        const char* what;
        char op;       // the call that closes the view
        double px, py; // what is clicked
    } cases[] = {
        {"EQ ON button, in performEdit", 'p', fp(1772), fp(166)},
        {"range switch, in restartComponent", 'r', 100 * 1400 / 1200., fp(240) + 40 * 1400 / 1200.},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!view) view = p->controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        attach();
        tick();
        bool closed = false;
        p->handler.onCall = [&](const Call& call) {
            if (call.op != c.op || closed) return;
            closed = true;
            view->removed();
            view->setFrame(nullptr);
            EXPECT_EQ(view->release(), 0u);
            view = nullptr;
        };
        XSync(x, False);
        oeqtest::click(x, c.px, c.py);
        ASSERT_TRUE(tickUntil([&] { tick(); }, [&] { return closed; }));
        p->handler.onCall = nullptr;
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_TRUE(children(x, host).empty());
        EXPECT_TRUE(frame.timers.empty());
    }
    noHostErrors();
}

// A frame of 65535 x 32767 pixels: the editor draws its largest size at the left, the
// rest plain, and its memory stays bounded (the analyser on).
TEST_F(View, AFrameOfAnySizeKeepsTheDrawingBounded) {
    char tmpl[] = "/tmp/oeq-view-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    mkdir((dir + "/corvane").c_str(), 0755);
    std::ofstream(dir + "/corvane/ui.conf") << "tips=1\nbands=1\nanalyser=1\n";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const Window big = oeqtest::hostWindow(x, 2800, 1600); // what the screen shows of it
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(big), X11), kResultOk);
    tick();
    auto resident = [] {
        long pages = 0, res = 0;
        std::ifstream("/proc/self/statm") >> pages >> res;
        return res * sysconf(_SC_PAGESIZE);
    };
    const long before = resident();
    ViewRect huge(0, 0, 65535, 32767);
    ASSERT_EQ(view->onSize(&huge), kResultOk);
    for (int i = 0; i < 5; ++i) tick();
    const long grown = resident() - before;
    EXPECT_LT(grown, 120l << 20) << "resident memory grew by " << grown << " bytes";
    const auto kids = children(x, big);
    ASSERT_EQ(kids.size(), 1u);
    const Window ed = kids[0];
    const double s = 2600 / 2000.0;
    EXPECT_TRUE(tickUntil(
        [&] { tick(); },
        [&] { return ((pixelAt(x, ed, int(1772 * s), int(104 * s)) >> 8) & 0xFF) > 200; }))
        << "the lamp, lit, at the 2600 px drawing's place";
    EXPECT_EQ(oeqtest::pixelsNot(x, ed, 2600, 0, 200, 1000, 0x0A0A0A), 0);
    view->removed();
    XDestroyWindow(x, big);
    std::remove((dir + "/corvane/ui.conf").c_str());
    rmdir((dir + "/corvane").c_str());
    rmdir(dir.c_str());
    noHostErrors();
}

} // namespace
