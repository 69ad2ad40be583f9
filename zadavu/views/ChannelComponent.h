// ChannelComponent: the generic part of a mirrored mixer channel — its position among its siblings and the
// names made from it, the host's "select" and name parameters as local signals, selecting and scrolling
// itself into view, moving the name editor to a neighbour, and views from a skin form named after it.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/views/ViewEventHandler.h"

#include <cstdint>

namespace tz {

class Attributes;
class IParameter;

/** Abstract: a subclass binds the host's parameters in bindChannelParameters and supplies its clone.
    Main thread only, like the whole component tree. */
class ChannelComponent : public Implements<ZadavuComponent, IViewEventHandler> {
    DECLARE_CLASS(ChannelComponent, ZadavuComponent)
public:
    /** How the short name is formed from the position. */
    enum NameStyle : std::int32_t {
        kNumberedName = 1, ///< prefix, blank, position in decimal ("Ch 1")
        kLetteredName = 2, ///< prefix, blank, the letter 64 + position ("Ch A")
    };
    /** The view name that asks for the channel's form itself. */
    static constexpr const char* kChannelView = "Channel";
    static constexpr const char* kDefaultPrefix = "Ch";
    /** The key of the data object that names the form. */
    static constexpr const char* kFormKey = "form";
    static constexpr const char* kSelectionChanged = "selectionChanged";
    static constexpr const char* kNameChanged = "nameChanged";
    static constexpr const char* kRequestFocus = "requestFocus";

    /** Empty form, numbered names with the prefix "Ch", nothing bound. */
    explicit ChannelComponent(const String& name = String());
    /** The ZadavuComponent copy with the same form, name style and prefix; nothing bound. */
    ChannelComponent(const ChannelComponent& other);
    ChannelComponent& operator=(const ChannelComponent&) = delete;
    /** Leaves the signal handler (pending signals and posted messages). */
    ~ChannelComponent() override;

    /** Every concrete channel copies itself. */
    Object* clone() const override = 0;
    /** The name parameter's text; the position in decimal when it is unbound or empty. */
    bool toString(String& text) const override;

    // UniversalComponent
    /** "form" of the data as text becomes the form; absent or empty leaves it empty. */
    void setData(const Attributes& data) override;

    // Scripting
    /** "number", "shortName", "uniqueName", "userName" (absent while the name is unbound),
        "showUserName"; then the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "select" and "makeVisible"; else the base's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    // Observer: "changed" of the select parameter ("selectionChanged" at once) and of the name parameter
    // ("nameChanged" at once, "propertyChanged" posted). A subclass passes what it does not handle here.
    void notify(ISubject* subject, IMessage& message) override;

    // Lifecycle: bindChannelParameters first, then the flags, then the children.
    tresult initialize(IUnknown* context) override;
    tresult terminate() override;

    /** A select parameter cleared by a control is set back to 1 without update; every change is then
        passed on to the controller. */
    bool paramChanged(IParameter* parameter) override;

    /** "Channel": the form; another name: the form, ".", the name; null without a form. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    // IViewEventHandler: a key in the name editor moves the editor to the next channel (previous with
    // Shift).
    bool handleViewEvent(const GUIEvent& event, IView* view) override;

    // ---- operations of the family, in this order ----

    /** The parent's name and "." when there is a parent, then the short name ("input.Ch 1"). */
    virtual void getUniqueName(String& name) const TZ_REQUIRES(theMainThread);
    /** Looks up and binds the select, name and (optional) default-name parameters. Called first by
        initialize, with its context. */
    virtual void bindChannelParameters(IUnknown* context) = 0;

    // ---- the channel ----

    /** The index among the parent's children plus 1; 0 without a parent component or when it does not
        list this channel. */
    std::int32_t getPosition() const;
    /** The prefix, a blank and the position (by the name style). */
    String getShortName() const TZ_REQUIRES(theMainThread);
    /** Sets the select parameter to 1 with update; nothing when it is unbound. */
    void select() TZ_REQUIRES(theMainThread);
    /** The select parameter's value is not 0; false when it is unbound. */
    bool isSelected() const TZ_REQUIRES(theMainThread);
    /** Asks the parent group to scroll the view named as the group to this channel. */
    void makeVisible();

    const MutableCString& getForm() const TZ_REQUIRES(theMainThread) { return form; }
    void setForm(const char* newForm) TZ_REQUIRES(theMainThread) { form = newForm ? newForm : ""; }
    std::int32_t getNameStyle() const TZ_REQUIRES(theMainThread) { return nameStyle; }
    void setNameStyle(std::int32_t style) TZ_REQUIRES(theMainThread) { nameStyle = style; }
    const String& getNamePrefix() const TZ_REQUIRES(theMainThread) { return namePrefix; }
    void setNamePrefix(const String& prefix) TZ_REQUIRES(theMainThread) { namePrefix = prefix; }

    // A channel still waiting for its contents binds them first: asked for, they are wanted.
    IParameter* getSelectParam() const TZ_REQUIRES(theMainThread) {
        buildContents();
        return selectParam;
    }
    IParameter* getNameParam() const TZ_REQUIRES(theMainThread) {
        buildContents();
        return nameParam;
    }
    IParameter* getDefaultNameParam() const TZ_REQUIRES(theMainThread) {
        buildContents();
        return defaultNameParam;
    }

    /** The ChannelComponent behind any interface of an object, or null. */
    static ChannelComponent* castFrom(IUnknown* object);

protected:
    /** For bindChannelParameters: parameters of the channel's own container (not retained), or null. */
    void setSelectParam(IParameter* parameter) TZ_REQUIRES(theMainThread) { selectParam = parameter; }
    void setNameParam(IParameter* parameter) TZ_REQUIRES(theMainThread) { nameParam = parameter; }
    void setDefaultNameParam(IParameter* parameter) TZ_REQUIRES(theMainThread) {
        defaultNameParam = parameter;
    }

private:
    MutableCString form TZ_GUARDED_BY(theMainThread);
    std::int32_t nameStyle TZ_GUARDED_BY(theMainThread) = kNumberedName;
    String namePrefix TZ_GUARDED_BY(theMainThread);
    IParameter* selectParam TZ_GUARDED_BY(theMainThread) = nullptr;
    IParameter* nameParam TZ_GUARDED_BY(theMainThread) = nullptr;
    IParameter* defaultNameParam TZ_GUARDED_BY(theMainThread) = nullptr;
};

} // namespace tz
