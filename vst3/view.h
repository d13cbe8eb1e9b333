// The editor as a VST3 view: an X11 child window the plugin embeds through its CLAP gui
// extension ("clap.gui" with the "x11" api). Main thread only.
#pragma once

#include "vst3/sdk.h"

namespace oeqvst {

class Bridge;

class View final : public Steinberg::IPlugView {
public:
    explicit View(Bridge* owner); // holds a reference to the owner
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Creates the plugin's editor (not yet parented); false when it cannot.
    bool open();
    // The plugin's resize request, passed to the host's frame.
    bool requestResize(uint32 width, uint32 height);
    // Destroys the plugin's editor because the plugin is going away.
    void closeGui();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return refs_.add(); }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return kResultFalse;
    }
    tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return kResultFalse;
    }
    tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

private:
    ~View();
    bool ensureCreated();
    bool resizable();

    RefCount refs_;
    IPtr<Bridge> owner_;
    IPtr<Steinberg::IPlugFrame> frame_; // the host's, between setFrame calls
    bool created_ = false;              // the plugin's editor exists
    bool attached_ = false;             // ... and is embedded in the host's window
};

} // namespace oeqvst
