// A theme for tests that has only images, looked up by name: no styles, no forms.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Theme.h"
#include "platform/uibase/Image.h"

#include <map>
#include <string>

namespace tz::test {

class NamedImageTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char* name) const override {
        const auto found = images.find(name ? name : "");
        return found == images.end() ? nullptr : found->second.get();
    }
    IView* createView(const char*, IUnknown*) override { return nullptr; }

    std::map<std::string, ObjectRef<IImage>> images;
};

} // namespace tz::test
