// What the presentation tests share: a headless GUI and a theme with the images it is given, installed as
// the application's theme.
#pragma once

#include "framework/application/components/RootComponent.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz::test {

/** Images by name; forms are plain views of the GUI's own class. */
class ImageTheme final : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    // A null name is looked up as "". The image returned is not retained for the caller; the map
    // keeps it alive.
    IImage* getImage(const char* name) const override {
        const auto found = images.find(name ? name : "");
        return found == images.end() ? nullptr : found->second.get();
    }
    // The form's name is ignored, so any form can be opened. The controller is noted before the
    // view is made, and the result is null if no view could be created.
    IView* createView(const char*, IUnknown* controller) override {
        controllers.push_back(controller);
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
    IImage* addImage(const std::string& name) {
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1.0f));
        ObjectRef<IImage> image(bitmap.get());
        // Adding a name again replaces its image, and the theme lets go of the earlier one.
        images[name] = image;
        return image.get();
    }
    std::map<std::string, ObjectRef<IImage>> images;
    std::vector<IUnknown*> controllers; // of the views made, not retained
};

class PresentationTest : public ::testing::Test {
protected:
    // The services set here are shared by the process, so they are reset before use. The backend
    // must be in place before startup().
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetGUI();
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
        ZorvGetGUI().startup(nullptr);
        ZorvGetWindowManager().reset();
        ZorvGetWindowManager().setTheme(theme.get());
        RootComponent::instance().setTheme(theme.get());
        RootComponent::instance().setApplicationId("presentationtest");
    }
    // The window manager is reset while its theme and the GUI still exist. The theme is then taken
    // out of both holders, because the fixture's reference ends right after the test.
    void TearDown() override {
        ZorvGetWindowManager().reset();
        ZorvGetWindowManager().setTheme(nullptr);
        RootComponent::instance().setTheme(nullptr);
        ZorvResetGUI();
        ZorvResetSignalHandler();
    }

    ObjectRef<ImageTheme> theme = makeRef<ImageTheme>();
};

} // namespace tz::test
