// The module's entry points, its factory and the one class it describes.
#include <cstring>

#include "fixture.h"

using namespace oeqvsttest;

// Both calls must succeed with a null context; the factory is still queried afterwards, so one
// extra entry/exit pair must not release what the fixture's module holds.
TEST(Module, EntryAndExitAreCountedInPairs) {
    oeqvsthost::Module& m = module(); // holds one ModuleEntry
    EXPECT_TRUE(m.entry(nullptr));
    EXPECT_TRUE(m.exit());
    // The factory still works: the module's own entry is still open.
    EXPECT_EQ(m.factory()->countClasses(), 1);
}

TEST(Module, FactoryOffersVersions1To3) {
    Steinberg::IPluginFactory* f = module().factory();
    Steinberg::PFactoryInfo info;
    ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "corvane");
    EXPECT_STREQ(info.url, "");
    // Masking keeps only the kUnicode bit, so other factory flags may be set as well.
    EXPECT_EQ(info.flags & Steinberg::PFactoryInfo::kUnicode, Steinberg::PFactoryInfo::kUnicode);
    for (const Steinberg::FUID* iid :
         {&Steinberg::IPluginFactory2::iid, &Steinberg::IPluginFactory3::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(f->queryInterface(*iid, &obj), kResultOk);
        // Each successful queryInterface hands out a reference, which this release balances.
        static_cast<Steinberg::FUnknown*>(obj)->release();
    }
    // A null info pointer must be rejected rather than written through.
    EXPECT_EQ(f->getFactoryInfo(nullptr), Steinberg::kInvalidArgument);
}

// Index 0 is the only valid class; both 1 and the negative index -1 must fail.
TEST(Module, ClassInfoComesFromTheClapDescriptor) {
    Steinberg::IPluginFactory* f = module().factory();
    Steinberg::PClassInfo info;
    ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
    // Class ids are compared as their raw 16 bytes.
    EXPECT_EQ(std::memcmp(info.cid, CLASS_ID, 16), 0);
    EXPECT_STREQ(info.name, "Orvel EQ (after brannic-audio BL340)");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(info.cardinality, Steinberg::PClassInfo::kManyInstances);
    EXPECT_NE(f->getClassInfo(1, &info), kResultOk);
    EXPECT_NE(f->getClassInfo(-1, &info), kResultOk);

    void* obj = nullptr;
    ASSERT_EQ(f->queryInterface(Steinberg::IPluginFactory3::iid, &obj), kResultOk);
    auto* f3 = static_cast<Steinberg::IPluginFactory3*>(obj);
    Steinberg::PClassInfo2 i2;
    ASSERT_EQ(f3->getClassInfo2(0, &i2), kResultOk);
    EXPECT_EQ(std::memcmp(i2.cid, CLASS_ID, 16), 0);
    EXPECT_STREQ(i2.subCategories, "Fx|EQ");
    EXPECT_STREQ(i2.vendor, "corvane");
    EXPECT_STREQ(i2.version, "1.7");
    EXPECT_STREQ(i2.sdkVersion, "VST 3.7.2");
    EXPECT_EQ(i2.classFlags, 0u); // one object, not distributable
    Steinberg::PClassInfoW iw;
    ASSERT_EQ(f3->getClassInfoUnicode(0, &iw), kResultOk);
    EXPECT_EQ(std::memcmp(iw.cid, CLASS_ID, 16), 0);
    EXPECT_EQ(iw.name[0], u'O');
    // The wide fields are checked a character at a time: "corvane" has 'e' at index 6.
    EXPECT_EQ(iw.vendor[6], u'e');
    EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
    f3->release();
}

TEST(Module, CreatesOnlyItsClass) {
    Steinberg::IPluginFactory* f = module().factory();
    // The out pointer starts non-null so the test can see that a failed createInstance sets it to
    // null.
    void* obj = reinterpret_cast<void*>(1);
    char other[16];
    std::memcpy(other, CLASS_ID, 16);
    // Flipping the low bit of the last byte gives an id one bit away from CLASS_ID.
    other[15] ^= 1;
    EXPECT_NE(f->createInstance(other, Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(f->createInstance(nullptr, Vst::IComponent::iid, &obj), kResultOk);
    // A null out pointer must fail even for the right class.
    EXPECT_NE(
        f->createInstance(reinterpret_cast<const char*>(CLASS_ID), Vst::IComponent::iid, nullptr),
        kResultOk);
    // Any of the component's faces may be asked for.
    ASSERT_EQ(
        f->createInstance(reinterpret_cast<const char*>(CLASS_ID), Vst::IEditController::iid, &obj),
        kResultOk);
    // This release balances the reference createInstance returned.
    static_cast<Vst::IEditController*>(obj)->release();
}
