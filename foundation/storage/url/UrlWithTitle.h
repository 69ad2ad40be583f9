// UrlWithTitle: a location with a title, for lists that show named locations instead of paths.
#pragma once

#include "foundation/storage/url/Url.h"

namespace tz {

class UrlWithTitle : public Url {
    DECLARE_CLASS(UrlWithTitle, Url)
public:
    UrlWithTitle() = default;
    UrlWithTitle(const IUrl& url, const String& title) : Url(url), title(title) {}
    UrlWithTitle(const UrlWithTitle& other) : Url(other), title(other.title) {}

    const String& getTitle() const { return title; }
    void setTitle(const String& newTitle) { title = newTitle; }

    Object* clone() const override;
    /** Orders by the text forms, without regard to case. */
    std::int32_t compare(const Object& other) const override;
    /** "title" (empty when missing), then the Url's keys. */
    bool load(const Storage& storage) override;
    /** "title" first, then the Url's keys. */
    bool save(const Storage& storage) const override;
    /** The title, or the location's display text when there is none. */
    bool toString(String& text) const override;

private:
    String title;
};

} // namespace tz
