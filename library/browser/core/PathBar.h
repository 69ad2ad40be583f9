// The path bar: one segment per folder of the focused folder's path, each selectable and each offering a
// menu of its folder's sub-folders, and the query through which a segment learns those sub-folders.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"

namespace tz {

class IMenu;
class Iterator;

/** The query face: the folder asked about, and the answers. */
class ISubFolderQuery : public IUnknown {
public:
    static constexpr UID iid{0x8C3A2B37, 0x93B9, 0x4464, 0xBE, 0x9F, 0x65, 0x21, 0xB2, 0xF0, 0xEF, 0xEA};

    virtual String getPath() const = 0;
    /** Adds an entry; icon (may be null) is retained. */
    virtual void addSubFolder(const String& name, const String& title, IUnknown* icon) = 0;

protected:
    ~ISubFolderQuery() = default;
};

/** Asks the observers of a subject for the sub-folders of a folder: "querySubFolders" is signalled at
    once, so every answer is in when the constructor returns. */
class SubFolderQuery : public Implements<Object, ISubFolderQuery> {
public:
    /** One answer. */
    class Entry : public Object {
    public:
        String name;
        String title;
        ObjectRef<IUnknown> icon;
    };

    SubFolderQuery(ISubject* subject, const Url& folder);

    String getPath() const override { return path; }
    void addSubFolder(const String& name, const String& title, IUnknown* icon) override;
    const ObjectList& getEntries() const { return entries; }

private:
    String path;
    ObjectList entries; // owns its items
};

/** One segment: its folder location and the parameters "title", "selectFolder" and "subFolders". */
class PathBarSegment : public Component {
public:
    PathBarSegment(const Url& location, IParamListener* controller, const String& title);
    /** Gives the segment its number from the top: "selectFolder" 1000 + index, "subFolders" 2000 + index. */
    void setIndex(std::int32_t index);
    const Url& getLocation() const { return location; }

private:
    Url location;
};

/** The path bar a browser fills; the browser observes it. */
class BreadcrumbsComponent : public Component {
    DECLARE_CLASS(BreadcrumbsComponent, Component)
public:
    BreadcrumbsComponent();

    /** "selectFolder" signals "pathSelected" with the segment's path. */
    bool paramChanged(IParameter* parameter) override;
    /** "extendMenu" of a segment's "subFolders": the menu lists the answers of a query for the segment's
        sub-folders, each entry selecting its sub-folder. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Signals "pathSelected" with path. */
    void selectPath(const String& path);

    const ObjectList& getSegments() const { return segments; }
    ObjectList& getSegments() { return segments; }
    String currentPath;

private:
    void fillSubFolderMenu(const PathBarSegment& segment, IMenu& menu);

    ObjectList segments; // owns them, topmost folder first
};

/** An iterator over a shared empty list (the end mark of segment walks); the caller owns it. */
Iterator* emptyListIterator();

} // namespace tz
