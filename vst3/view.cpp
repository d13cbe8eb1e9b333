/*
 * Presents the plugin's CLAP editor to a VST3 host as an IPlugView. created_ and attached_ record
 * whether the editor exists and whether it is embedded. ensureCreated builds the editor on demand,
 * attached parents it to the host's X11 window and shows it, and removed or the destructor destroy
 * it. Size queries and changes go to the gui extension's get_size, adjust_size and set_size. The
 * frame from setFrame carries the plugin's own resize requests to the host. The interface methods
 * turn exceptions into failure()'s result.
 */
#include "vst3/view.h"

#include <clap/ext/gui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vst3/bridge.h"
#include "vst3/guard.h"

namespace oeqvst {

View::View(Bridge* owner) : owner_(owner) {}

View::~View() {
    closeGui();
    // The frame run loop given to the owner in setFrame is cleared only while a frame is still
    // held.
    if (frame_) owner_->setFrameRunLoop(nullptr);
    owner_->viewClosed(this);
}

uint32 View::release() {
    const uint32 n = refs_.release();
    // The returned count is taken before deletion, so no member is read after delete.
    if (n == 0) delete this;
    return n;
}

tresult View::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (isIid<FUnknown>(iid) || isIid<Steinberg::IPlugView>(iid)) {
        addRef();
        *obj = static_cast<Steinberg::IPlugView*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

bool View::open() {
    return ensureCreated();
}

bool View::ensureCreated() {
    if (created_) return true;
    const clap_plugin* p = owner_->clapPlugin();
    const clap_plugin_gui* g = owner_->gui();
    // The editor is created embedded (not floating) with the X11 api.
    if (!p || !g || !g->create(p, CLAP_WINDOW_API_X11, false)) return false;
    created_ = true;
    return true;
}

void View::closeGui() {
    if (!created_) return;
    const clap_plugin* p = owner_->clapPlugin();
    const clap_plugin_gui* g = owner_->gui();
    if (p && g) {
        // Hide is called only for an editor that was shown by attached.
        if (attached_) g->hide(p);
        g->destroy(p);
    }
    // Clearing both flags lets a later attached or size call create a fresh editor.
    created_ = attached_ = false;
}

bool View::resizable() {
    // can_resize is asked of an existing editor, so the editor is created first.
    return ensureCreated() && owner_->gui()->can_resize(owner_->clapPlugin());
}

bool View::requestResize(uint32 width, uint32 height) {
    if (!frame_) return false;
    Steinberg::ViewRect r(0, 0, Steinberg::int32(width), Steinberg::int32(height));
    // Only kResultTrue counts as accepted; kResultOk or an error means no resize.
    return frame_->resizeView(this, &r) == kResultTrue;
}

tresult View::isPlatformTypeSupported(FIDString type) {
    const clap_plugin* p = owner_->clapPlugin();
    const clap_plugin_gui* g = owner_->gui();
    if (!type || std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) != 0 || !p || !g)
        return kResultFalse;
    return g->is_api_supported(p, CLAP_WINDOW_API_X11, false) ? kResultTrue : kResultFalse;
}

tresult View::attached(void* parent, FIDString type) try {
    owner_->pumpMain();
    if (!parent || !type) return kInvalidArgument;
    if (attached_ || isPlatformTypeSupported(type) != kResultTrue || !ensureCreated())
        return kResultFalse;
    clap_window w;
    w.api = CLAP_WINDOW_API_X11;
    // The host's parent pointer is the X11 window id, carried through uintptr_t.
    w.x11 = clap_xwnd(reinterpret_cast<uintptr_t>(parent));
    const clap_plugin* p = owner_->clapPlugin();
    // If parenting fails, the editor stays created but unattached, and a later attached may try
    // again.
    if (!owner_->gui()->set_parent(p, &w)) return kResultFalse;
    owner_->gui()->show(p);
    attached_ = true;
    return kResultOk;
} catch (...) {
    return failure();
}

tresult View::removed() try {
    owner_->pumpMain();
    if (!attached_) return kResultFalse;
    // removed destroys the editor rather than only hiding it, so the next attached recreates it.
    closeGui();
    return kResultOk;
} catch (...) {
    return failure();
}

tresult View::getSize(Steinberg::ViewRect* size) try {
    if (!size) return kInvalidArgument;
    uint32_t w = 0, h = 0;
    if (!ensureCreated() || !owner_->gui()->get_size(owner_->clapPlugin(), &w, &h))
        return kResultFalse;
    *size = Steinberg::ViewRect(0, 0, Steinberg::int32(w), Steinberg::int32(h));
    return kResultOk;
} catch (...) {
    return failure();
}

tresult View::onSize(Steinberg::ViewRect* newSize) try {
    owner_->pumpMain();
    if (!newSize) return kInvalidArgument;
    if (!ensureCreated()) return kResultFalse;
    if (!resizable()) return kResultOk; // the window keeps the editor's own size
    // The size the host's frame now has, as it is: the plugin's window fills it. (Its
    // constraints were the host's to ask with checkSizeConstraint; a window set smaller
    // than the frame would leave a strip of the frame that nobody paints.)
    const uint32_t w = uint32_t(std::max<Steinberg::int32>(0, newSize->getWidth()));
    const uint32_t h = uint32_t(std::max<Steinberg::int32>(0, newSize->getHeight()));
    const clap_plugin* p = owner_->clapPlugin();
    return owner_->gui()->set_size(p, w, h) ? kResultOk : kResultFalse;
} catch (...) {
    return failure();
}

tresult View::setFrame(Steinberg::IPlugFrame* frame) try {
    // A null frame is stored as well, and the owner receives the same value.
    frame_ = frame;
    owner_->setFrameRunLoop(frame);
    return kResultTrue;
} catch (...) {
    return failure();
}

// An exception here gives kResultFalse, not failure().
tresult View::canResize() try { return resizable() ? kResultTrue : kResultFalse; } catch (...) {
    return kResultFalse;
}

tresult View::checkSizeConstraint(Steinberg::ViewRect* rect) try {
    if (!rect) return kInvalidArgument;
    if (!ensureCreated()) return kResultFalse;
    const clap_plugin* p = owner_->clapPlugin();
    uint32_t w = uint32_t(std::max<Steinberg::int32>(0, rect->getWidth()));
    uint32_t h = uint32_t(std::max<Steinberg::int32>(0, rect->getHeight()));
    // A resizable editor snaps the requested size with adjust_size. A fixed one replaces it with
    // its current size, so a request of 800x600 on a 400x300 editor returns 400x300.
    if (resizable()) {
        if (!owner_->gui()->adjust_size(p, &w, &h)) return kResultFalse;
    } else if (!owner_->gui()->get_size(p, &w, &h)) {
        return kResultFalse;
    }
    // The rectangle keeps the host's left and top and changes only its extent.
    rect->right = rect->left + Steinberg::int32(w);
    rect->bottom = rect->top + Steinberg::int32(h);
    return kResultTrue;
} catch (...) {
    return failure();
}

} // namespace oeqvst
