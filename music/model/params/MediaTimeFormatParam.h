// MediaTimeFormatParam and MediaFrameTypeParam: the menus that choose a time display's format and a time
// code's frame type.
#pragma once

#include "framework/application/parameters/ListParam.h"

namespace tz {

/** "Seconds", "Samples", "Bars", "Frames" (values 0 to 3, titles translated in scope "MediaTime"), shown as
    a "TreeMenu"; the controller's observer face may extend the menu ("extendMenu"). */
class MediaTimeFormatParam : public Implements<ListParam, IMenuExtension> {
    DECLARE_CLASS(MediaTimeFormatParam, ListParam)
public:
    explicit MediaTimeFormatParam(const MutableCString& name = MutableCString());
    MediaTimeFormatParam(const MediaTimeFormatParam& other) = default;
    MediaTimeFormatParam& operator=(const MediaTimeFormatParam&) = delete;

    Object* clone() const override;

    /** Sends "extendMenu" with the menu to the controller's observer face, when it has one. */
    tresult extendMenu(IMenu* menu, const char* name) override;
};

/** The frame types in menu order (values are frame type codes, titles untranslated), the 25 and 30 groups
    set off by "-" separators; type 6 (75 frames per second) has no entry. */
class MediaFrameTypeParam : public ListParam {
    DECLARE_CLASS(MediaFrameTypeParam, ListParam)
public:
    explicit MediaFrameTypeParam(const MutableCString& name = MutableCString());
    MediaFrameTypeParam(const MediaFrameTypeParam& other) = default;
    MediaFrameTypeParam& operator=(const MediaFrameTypeParam&) = delete;

    Object* clone() const override;
};

/** Lists both classes (class namespace "Music"). Start-up calls it once. Main thread. */
void registerMediaTimeListClasses();

} // namespace tz
