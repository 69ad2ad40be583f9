// Path selectors: a component holding one folder location, shown as text, chosen in the folder selector
// or dropped onto it; and the one that remembers every folder chosen in a menu with its commands.
#pragma once

#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class IMenu;
class MenuParam;

/** Main thread only. */
class PathSelector : public Implements<Component, IDataTarget> {
    DECLARE_CLASS(PathSelector, Component)
public:
    enum Tags : std::int32_t { kPathStringTag = 100, kSelectPathTag = 101 };
    /** Decides which dropped folders are taken. */
    using FolderCheck = std::function<bool(const Url& folder)>;

    /** An empty name gives "PathSelector". */
    explicit PathSelector(const String& name = String());
    PathSelector(const PathSelector& other);
    PathSelector& operator=(const PathSelector&) = delete;
    Object* clone() const override { return new PathSelector(*this); }

    /** The current path takes url's value, "pathString" its display text; observers hear "changed". */
    virtual void setPath(const Url& url);
    /** Enables "selectPath" (and the drops that go with it). */
    virtual void setSelectEnabled(bool state);
    const Url& getPath() const {
        TZ_ASSERT_MAIN_THREAD();
        return path;
    }

    /** Shows the folder selector without blocking at the current path; a folder chosen becomes the path
        when the selector finishes. */
    void runSelector();
    /** Posts "runSelector" to this selector: the selector is shown at the next turn of the queue. */
    void postRunSelector();

    /** Which dropped folders are taken: by default an existing folder of the local file system. */
    void setFolderCheck(FolderCheck check) {
        TZ_ASSERT_MAIN_THREAD();
        folderCheck = std::move(check);
    }
    static bool isExistingLocalFolder(const Url& folder);

    // Component
    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** "DataTarget": the drop face; other names as Component. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;

    // IDataTarget: only while "selectPath" is enabled, and only folders the check takes.
    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;

protected:
    /** The folder the dragged item is or converts into (its own Url face, the converter registry, or a
        path dropped from another program); false when it yields none the check takes. */
    bool folderOf(IUnknown* item, Url& folder) const;
    bool isSelectEnabled() const;

private:
    Url path TZ_GUARDED_BY(theMainThread);
    FolderCheck folderCheck TZ_GUARDED_BY(theMainThread);
};

/** A PathSelector that keeps each folder chosen in "pathHistory" and offers "Select...", "Select Default"
    and "Clear History" on "extendMenu". The history is not stored. */
class PathSelectorWithHistory : public PathSelector {
    DECLARE_CLASS(PathSelectorWithHistory, PathSelector)
public:
    static constexpr std::int32_t kPathHistoryTag = 103;

    explicit PathSelectorWithHistory(const String& name = String());
    PathSelectorWithHistory(const PathSelectorWithHistory& other);
    Object* clone() const override { return new PathSelectorWithHistory(*this); }

    void setPath(const Url& url) override;
    void setSelectEnabled(bool state) override;
    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    bool interpretCommand(const CommandRequest& command) override;

    /** The index of the entry for url: an equal entry's, else a new one's (first for the default path,
        else last). A new first entry becomes the current path. */
    std::int32_t addToHistory(const Url& url, const String& title);
    /** Adds the selector's items to the menu. */
    void extendMenu(IMenu& menu);

    void setClearable(bool state) {
        TZ_ASSERT_MAIN_THREAD();
        clearable = state;
    }
    void setDefaultPath(const Url* url);
    MenuParam* getHistory() const;

private:
    bool clearable TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<Url> defaultPath TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
