// Fuzz target: theme documents. The input is the document; one that reads becomes a theme, whose forms
// are all made into views and whose styles are all looked up.
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeObjects.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Sets the GUI up on the first input only, then takes each document through reading, theme
// creation, style lookups and view creation. A document that does not read, or gives no theme,
// ends the run early with 0, as a full pass does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    // The backend is installed before startup runs. The static initializer runs once per process,
    // so later inputs share the same GUI.
    static const bool started = [] {
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
        return ZorvGetGUI().startup(nullptr);
    }();
    (void)started;
    const ObjectRef<fuzz::BytesStream> stream = makeRef<fuzz::BytesStream>(data, size);
    ThemeData document;
    std::string error;
    std::vector<std::string> warnings;
    if (!readThemeDocument(*stream, document, error, warnings)) return 0;
    // The names are copied out now because the document is moved into the theme below, after which
    // its form and style tables can't be relied on.
    std::vector<std::string> forms, styles;
    for (const auto& form : document.forms)
        forms.push_back(form.first);
    for (const auto& style : document.styles)
        styles.push_back(style.first);
    const ObjectRef<ITheme> theme =
        adoptRef(ZorvCreateThemeFromData(std::move(document), "resource:///fuzz-theme", nullptr, warnings));
    if (!theme) return 0;
    for (const std::string& name : styles)
        if (IVisualStyle* style = theme->getStyle(name.c_str())) (void)style->getColor("forecolor", Color());
    // The temporary reference drops each view at the end of its statement, before the next form is
    // built.
    for (const std::string& name : forms)
        (void)adoptRef(theme->createView(name.c_str(), nullptr));
    return 0;
}
