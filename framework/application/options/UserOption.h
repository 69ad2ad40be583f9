// Option pages and their lists: UserOption (a page of the options dialog), UserOptionList (the pages the
// dialog shows as one list) and UserOptionManager (the process-wide main list, page lookup, the dialog run
// and the remembered last page).
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IParameter;
class UserOptionElement;

/** One page of the options dialog. The dialog reaches it through IUserOption only (queried from the
    page); subclasses override the virtual operations below, which that face forwards to. */
class UserOption : public Component {
    DECLARE_CLASS(UserOption, Component)
public:
    explicit UserOption(const String& name = String(), const String& title = String());
    /** The Component part, the form name, the modified flag and clones of the elements (a clone that is no
        element is left out). */
    UserOption(const UserOption& other);
    UserOption& operator=(const UserOption&) = delete;
    /** Stops observing every element's parameter, then drops the elements. */
    ~UserOption() override;

    Object* clone() const override;
    /** IUserOption first, then Component's faces. */
    tresult queryInterface(const UID& iid, void** object) override;

    // Page operations (IUserOption forwards to them).
    /** The theme's image "OptionIcon:" + the page name (ASCII), or null. Not retained. */
    virtual IImage* getIcon();
    /** True when the modified flag is set or any element reports a change. */
    virtual bool needsApply();
    /** Every changed element stores its value; clears the modified flag; true. */
    virtual bool apply();
    /** Every element reloads from its store; clears the modified flag. */
    virtual void opened();
    virtual void closed();

    /** Appends element (taken over; may carry no parameter): its parameter is added to the page's
        parameters as a shared entry (not connected) and observed, so its "changed" is forwarded. Returns
        element, or null (element released) for null. */
    UserOptionElement* addElement(UserOptionElement* element);
    std::int32_t countElements() const { return static_cast<std::int32_t>(elements.size()); }
    UserOptionElement* getElement(std::int32_t index) const;

    const MutableCString& getFormName() const { return formName; }
    void setFormName(const char* name) { formName.assign(name); }
    bool isModified() const { return modified; }
    void setModified(bool state) { modified = state; }

    /** The page's IUserOption face (no new reference). */
    IUserOption* asUserOption() { return &face; }
    /** The page behind an IUserOption face, or null when the face is not a UserOption's. */
    static UserOption* fromFace(IUserOption* option);

    // IObserver: "changed" from a parameter is forwarded as the page's own "changed".
    void notify(ISubject* subject, IMessage& message) override;
    // IViewProvider: "Options" is the theme's view of formName with the page as controller.
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** Asks the application to offer a restart: "RequestRestart" (text) posted on "Zorv.Application".
        For settings that take effect at the next start. */
    static void postRestartRequest(const String& text);

    static constexpr const char* kTranslationScope = "UserOption";
    static constexpr const char* kViewName = "Options";

private:
    class Face : public IUserOption {
    public:
        explicit Face(UserOption& owner) : owner(owner) {}
        virtual ~Face() = default;
        tresult queryInterface(const UID& iid, void** object) override;
        std::int32_t retain() override;
        std::int32_t release() override;
        const IString* getName() const override;
        const IString* getTitle() const override;
        IImage* getIcon() override { return owner.getIcon(); }
        bool needsApply() override { return owner.needsApply(); }
        bool apply() override { return owner.apply(); }
        void opened() override { owner.opened(); }
        void closed() override { owner.closed(); }

    private:
        UserOption& owner;
    };

    Face face{*this};
    MutableCString formName;
    bool modified = false;
    std::vector<ObjectRef<UserOptionElement>> elements;
    std::vector<ParamAttachment> followed; // one per element parameter, for its "changed"

    void observeElement(UserOptionElement& element);
};

/** The pages one list of the dialog shows: the list's child components. Only lastSelected is stored. */
class UserOptionList : public Component {
    DECLARE_CLASS(UserOptionList, Component)
public:
    static constexpr const char* kDefaultName = "UserOptions";
    static constexpr const char* kLastSelectedKey = "lastSelected";

    /** An empty name becomes "UserOptions". */
    explicit UserOptionList(const String& name = String(), const String& title = String());
    UserOptionList(const UserOptionList& other);
    UserOptionList& operator=(const UserOptionList&) = delete;
    ~UserOptionList() override;

    Object* clone() const override;
    tresult queryInterface(const UID& iid, void** object) override;
    /** "lastSelected" as text (a number as its text); missing keeps the value. True. */
    bool load(const Storage& storage) override;
    /** "lastSelected" as a string. True. */
    bool save(const Storage& storage) const override;

    /** Adds the page as the last child; false for null (nothing taken) or when it cannot be added. The
        list takes over the caller's reference on success. */
    bool addOption(UserOption* option);
    std::int32_t countOptions() const;
    /** The child at index when it is a UserOption, else null. */
    UserOption* getOption(std::int32_t index) const;

    const String& getLastSelected() const { return lastSelected; }
    void setLastSelected(const String& name) { lastSelected = name; }

    IUserOptionList* asUserOptionList() { return &face; }

private:
    class Face : public IUserOptionList {
    public:
        explicit Face(UserOptionList& owner) : owner(owner) {}
        virtual ~Face() = default;
        tresult queryInterface(const UID& iid, void** object) override;
        std::int32_t retain() override;
        std::int32_t release() override;
        const IString* getName() const override;
        const IString* getTitle() const override;
        std::int32_t countOptions() const override { return owner.countOptions(); }
        IUserOption* getOption(std::int32_t index) const override;
        const IString* getLastSelected() const override { return owner.lastSelected.getText(); }
        void setLastSelected(const IString* name) override;

    private:
        UserOptionList& owner;
    };

    Face face{*this};
    String lastSelected;
};

/** The process-wide holder of the main list ("UserOptions", titled "Options") and of every list the
    dialog shows. Main thread only. */
class UserOptionManager : public Object {
public:
    static constexpr const char* kSettingsSection = "UserOptions";
    static constexpr std::int32_t kTerminatePriority = 1000;

    /** The manager, made on the first call: the main list is restored from the user settings' section
        "UserOptions" (made when missing) and the manager goes to the kernel's cleanup list. */
    static UserOptionManager& instance();
    /** The manager when it exists, else null. */
    static UserOptionManager* peekInstance();

    UserOptionManager(const UserOptionManager&) = delete;
    UserOptionManager& operator=(const UserOptionManager&) = delete;
    /** Clears the process-wide pointer. */
    ~UserOptionManager() override;

    UserOptionList& getMainList() { return *mainList; }
    /** Adds a further list for the dialog (retained); false for null or one already there. */
    bool addList(UserOptionList* list);
    std::int32_t countLists() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(lists.size());
    }
    UserOptionList* getList(std::int32_t index) const;

    /** The first page of that name over all lists in order, and (when asked) its list; null when none. */
    IUserOption* findOption(const String& name, IUserOptionList** list = nullptr) const;
    /** Runs the options dialog over the lists with list (null: the main list) current and, when given,
        page preselected; asks for the settings auto-save afterwards. Nothing when no dialog class exists
        or no list has pages. */
    void runDialog(IUserOptionList* list = nullptr, IUserOption* page = nullptr);

    /** Stores the main list's lastSelected into the user settings and removes its pages (the kernel's
        termination hook, priority 1000). */
    static void saveUserOptionState();

private:
    UserOptionManager();

    ObjectRef<UserOptionList> mainList;
    std::vector<ObjectRef<UserOptionList>> lists TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
