// The fixture of the GUI tests: a fresh GUI on its own headless back end, an empty signal handler, a
// message factory, and helpers to make views and windows.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace tz::test {

class GUITest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
    }
    void TearDown() override {
        ZorvResetGUI();
        ZorvResetSignalHandler();
    }

    /** A new view of a registered class (count 1, held), or a failed test. */
    ObjectRef<IView> makeView(const UID& classID, Rect size = Rect()) {
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(classID, IView::iid, &out), kResultOk);
        ObjectRef<IView> view = adoptRef(static_cast<IView*>(out));
        if (view && !size.isEmpty()) view->setSize(size, 0);
        return view;
    }
    ObjectRef<IView> makeView(Rect size = Rect()) { return makeView(kPlainViewClass, size); }

    ObjectRef<IView> makeWindow(Rect screenRect, float scale = 1) {
        ObjectRef<IView> window = adoptRef(gui.createWindow(screenRect, scale));
        EXPECT_TRUE(window);
        return window;
    }
    static WindowId idOf(IView* window) {
        NativeView* view = NativeView::from(window);
        return view && view->windowState() ? view->windowState()->id : 0;
    }

    /** A controller made, attached to view and logging into log. */
    ObjectRef<RecordingViewController> control(IView* view, const char* name) {
        auto controller = makeRef<RecordingViewController>(name, log);
        controller->attachTo(view);
        return controller;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    MessageFactoryScope messages;
    Log log;
};

} // namespace tz::test
