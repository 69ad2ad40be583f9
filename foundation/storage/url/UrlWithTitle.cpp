/*
 * Gives a location a title that serves as its text form and its sort key, with the display text
 * standing in while the title is empty. Loading and saving handle the title first, then pass the
 * same storage to Url and return its result.
 */
#include "foundation/storage/url/UrlWithTitle.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"

namespace tz {

DEFINE_CLASS(UrlWithTitle, Url, "UrlWithTitle");
CLASS_INITIALIZER(UrlWithTitle) =
    ClassDescription::Initializer(UrlWithTitle::typeInfo).classNamespace("Zorv").registerClass();

Object* UrlWithTitle::clone() const { return new UrlWithTitle(*this); }

std::int32_t UrlWithTitle::compare(const Object& other) const {
    String mine;
    String theirs;
    toString(mine);
    // An object without a text form counts as the empty text, whatever the failed call left
    // behind.
    if (!other.toString(theirs)) theirs.clear();
    return mine.compare(theirs, IString::kSortingOrder);
}

bool UrlWithTitle::load(const Storage& storage) {
    Attributes::readString(storage.getAttributes(), title, "title");
    return Url::load(storage);
}

bool UrlWithTitle::save(const Storage& storage) const {
    Attributes::setString(storage.getAttributes(), "title", title);
    return Url::save(storage);
}

bool UrlWithTitle::toString(String& text) const {
    if (!title.isEmpty()) {
        text = title;
        return true;
    }
    toDisplayString(text, 1);
    return true;
}

} // namespace tz
