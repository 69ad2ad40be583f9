// A dialog builder for tests that records what it is handed, in order, and runs nothing; and a scope that
// makes the plug-in manager hand it out instead of the GUI library's builder.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/system/plugins/PlugInManager.h"

#include <string>
#include <vector>

namespace tz::test {

/** Records "theme", "stringTable", "run" and "paramDialog" in order, with the objects it was given (not
 * retained). */
class RecordingDialogBuilder : public Counted<IDialogBuilder> {
public:
    void setTheme(ITheme* value) override {
        calls.push_back("theme");
        theme = value;
    }
    void setStringTable(IUnknown* table) override {
        calls.push_back("stringTable");
        stringTable = table;
    }
    std::int32_t runDialog(IView*, const IString*, std::int32_t) override {
        calls.push_back("run");
        return kDialogCancel;
    }
    IAsyncOperation* runDialogAsync(IView*, const IString*, std::int32_t) override {
        calls.push_back("run");
        return nullptr;
    }
    std::int32_t runForm(const char* form, IUnknown* controller, const IString* title,
                         std::int32_t options) override {
        calls.push_back("run");
        shown = {form ? form : "", controller, ZorvUtf8Of(title), options, 0};
        return answer;
    }
    std::int32_t runParamDialog(const char* form, IUnknown* parameters, const IString* title,
                                std::int32_t options, std::int32_t formOptions) override {
        calls.push_back("paramDialog");
        shown = {form ? form : "", parameters, ZorvUtf8Of(title), options, formOptions};
        return answer;
    }

    /** What the last form or parameter dialog was given (the controller not retained). */
    struct Shown {
        std::string form;
        IUnknown* controller = nullptr;
        std::string title;
        std::int32_t options = 0;
        std::int32_t formOptions = 0;
    };

    std::vector<std::string> calls;
    Shown shown;
    /** What forms and parameter dialogs answer. */
    std::int32_t answer = kDialogCancel;
    ITheme* theme = nullptr;
    IUnknown* stringTable = nullptr;
};

/** While it exists, every dialog builder made by class identifier is a RecordingDialogBuilder; the last
    one made is kept. */
class RecordingDialogBuilderScope {
public:
    RecordingDialogBuilderScope() {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kDialogBuilderClass);
        manager.registerFactory(kDialogBuilderClass, [this]() -> IUnknown* {
            last = makeRef<RecordingDialogBuilder>();
            last->answer = answer;
            return static_cast<IDialogBuilder*>(ObjectRef<RecordingDialogBuilder>(last).detach());
        });
    }
    ~RecordingDialogBuilderScope() {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kDialogBuilderClass);
        manager.registerFactory(kDialogBuilderClass, [] { return ZorvCreateDialogBuilder(); });
    }
    RecordingDialogBuilderScope(const RecordingDialogBuilderScope&) = delete;
    RecordingDialogBuilderScope& operator=(const RecordingDialogBuilderScope&) = delete;

    ObjectRef<RecordingDialogBuilder> last;
    /** What the builders made from now on answer for forms and parameter dialogs. */
    std::int32_t answer = kDialogCancel;
};

} // namespace tz::test
