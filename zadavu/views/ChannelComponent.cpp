/*
 * Ties a mixer channel to its parent group and to the host parameters a subclass binds. Names and
 * scripted properties are worked out on request from the position among the siblings, so nothing
 * is stored that a reorder would make stale. Changes of the bound parameters arrive in notify and
 * leave as the channel's own signals. Views come from the theme under names built on the form.
 * Selecting, scrolling and moving the name editor go through the select parameter and the parent
 * group, and do nothing when these are absent.
 */
#include "zadavu/views/ChannelComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ChannelGroupComponent.h"

#include <cstring>

namespace tz {

namespace {

constexpr const char* kSelectMethod = "select";
constexpr const char* kMakeVisibleMethod = "makeVisible";

bool hasName(const char* name, const char* wanted) { return name && std::strcmp(name, wanted) == 0; }

/** The parameter's value as text, or the empty text for null. */
String textOf(const IParameter* parameter) {
    String text;
    if (parameter) parameter->getString(text);
    return text;
}

/** The index of child among the children of parent, or -1. */
std::int32_t indexAmong(const Component& parent, const IObjectNode* child) {
    const std::int32_t count = parent.countChildren();
    for (std::int32_t i = 0; i < count; ++i)
        if (parent.getChild(i) == child) return i;
    return -1;
}

/** The view's name (its numbered property 0) as ASCII text. */
MutableCString viewName(const IView& view) {
    Variant name;
    if (!view.getProperty(name, kViewName)) return MutableCString();
    return MutableCString(name.asString(), kEncodingUTF8);
}

} // namespace

DEFINE_CLASS_ABSTRACT(ChannelComponent, ZadavuComponent, "ChannelComponent");

ChannelComponent::ChannelComponent(const String& name) : Implements(name), namePrefix(kDefaultPrefix) {}

// The parameter pointers stay null: they are not retained and belong to the source's container, so
// the copy needs its own bindChannelParameters.
ChannelComponent::ChannelComponent(const ChannelComponent& other)
    : Implements(other), form(other.form), nameStyle(other.nameStyle), namePrefix(other.namePrefix) {}

// notify posts the userName change deferred, so one may still be queued when the channel is
// destroyed.
ChannelComponent::~ChannelComponent() { cancelSignals(); }

bool ChannelComponent::toString(String& text) const {
    TZ_ASSERT_MAIN_THREAD();
    text = textOf(nameParam);
    if (text.isEmpty()) {
        text = String();
        text.appendIntValue(getPosition());
    }
    return true;
}

void ChannelComponent::setData(const Attributes& data) {
    TZ_ASSERT_MAIN_THREAD();
    String text;
    // A call without a usable form also clears one set earlier.
    if (data.getString(kFormKey, text) && !text.isEmpty())
        form = MutableCString(text, kEncodingUTF8);
    else
        form = MutableCString();
}

bool ChannelComponent::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (hasName(name, "number")) {
        value = Variant(getPosition());
        return true;
    }
    if (hasName(name, "shortName")) {
        value.setStringShared(getShortName());
        return true;
    }
    if (hasName(name, "uniqueName")) {
        String unique;
        getUniqueName(unique);
        value.setStringShared(unique);
        return true;
    }
    if (hasName(name, "userName")) {
        // Reads the field rather than getNameParam, so a script query does not trigger
        // buildContents.
        if (!nameParam) return false;
        value.setStringShared(textOf(nameParam));
        return true;
    }
    if (hasName(name, "showUserName")) {
        // False only when both parameters are bound and their texts match: name "Kick" with
        // default "Ch 1" gives true, "Ch 1" with "Ch 1" gives false.
        value =
            Variant(!nameParam || !defaultNameParam || !textOf(nameParam).equals(textOf(defaultNameParam)));
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

bool ChannelComponent::invokeMethod(Variant& returnValue, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (message.getID() == kSelectMethod) {
        select();
        return true;
    }
    if (message.getID() == kMakeVisibleMethod) {
        makeVisible();
        return true;
    }
    return ZadavuComponent::invokeMethod(returnValue, message);
}

void ChannelComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (message.getID() == MessageID::kChanged && subject) {
        // Compared by object identity, since the subject may arrive through another interface than
        // the stored pointer. A handled change returns early and does not reach the base.
        if (selectParam && isSameObject(subject, selectParam)) {
            // The message carries the new value, so listeners hear deselection as well as
            // selection.
            auto changed = makeRef<Message>(kSelectionChanged, selectParam->getValue());
            signal(*changed);
            return;
        }
        if (nameParam && isSameObject(subject, nameParam)) {
            auto changed = makeRef<Message>(kNameChanged);
            signal(*changed);
            signalPropertyChanged("userName", kDeferSignal);
            return;
        }
    }
    ZadavuComponent::notify(subject, message);
}

tresult ChannelComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    // Must come first: the parameter pointers are null until bound, and the flags below would be
    // skipped.
    bindChannelParameters(context);
    if (selectParam) {
        selectParam->setFlag(IParameter::kNotifyController, true);
        selectParam->setFlag(IParameter::kSignalAlways, true);
    }
    if (nameParam) nameParam->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

tresult ChannelComponent::terminate() { return ZadavuComponent::terminate(); }

bool ChannelComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    // The channel's own button cannot deselect it; the host still hears the click.
    if (parameter && parameter == selectParam && parameter->getValue().asInt() == 0)
        parameter->setValue(Variant(static_cast<std::int32_t>(1)), false);
    return ZadavuComponent::paramChanged(parameter);
}

IView* ChannelComponent::makeView(const char* name, const Variant&, const Rect&) {
    TZ_ASSERT_MAIN_THREAD();
    MutableCString formName;
    if (hasName(name, kChannelView)) {
        formName = form;
    } else {
        // A named part of the form needs both pieces: form "Strip" and name "overview" ask the
        // theme for "Strip.overview".
        if (form.isEmpty() || !name) return nullptr;
        formName = form;
        formName.append(".");
        formName.append(name);
    }
    const auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    return theme ? theme->createView(formName.str(), asUnknown()) : nullptr;
}

bool ChannelComponent::handleViewEvent(const GUIEvent& event, IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    // Returning false leaves the event unhandled. The key code is not looked at here, only the
    // Shift flag further down.
    if (event.eventClass != kKeyEvent || !view || !nameParam) return false;
    // The editor is recognised by its view name, which must equal the name parameter's name.
    if (!(viewName(*view) == nameParam->getName())) return false;
    ChannelGroupComponent* group = ChannelGroupComponent::castFrom(getParent());
    if (!group) return false;
    const std::int32_t index = indexAmong(*group, this);
    if (index < 0) return false;
    const bool backwards = (static_cast<const KeyEvent&>(event).keys & kShiftKey) != 0;
    const std::int32_t next = backwards ? index - 1 : index + 1;
    // The ends do not wrap: with three channels, index 2 going forward gives 3 and index 0 with
    // Shift gives -1, and both are refused.
    if (next < 0 || next >= group->countChildren()) return false;
    Component* neighbour = Component::cast(group->getChild(next));
    if (!neighbour) return false;
    // Relies on siblings giving their name parameter the same name as this channel's.
    IParameter* editor = neighbour->findParameter(nameParam->getName().str());
    const auto subject = adoptRef(tz::queryInterface<ISubject>(editor));
    if (!subject) return false;
    // A neighbour that is already selected is neither selected again nor scrolled to. One that is
    // not a ChannelComponent skips this step but can still receive the focus request.
    if (ChannelComponent* channel = castFrom(neighbour->asUnknown()); channel && !channel->isSelected()) {
        channel->select();
        channel->makeVisible();
    }
    auto request = makeRef<Message>(kRequestFocus);
    // Sent from the neighbour's parameter, so it reaches the observers of that parameter, not
    // those of this channel.
    subject->signal(*request);
    return true;
}

void ChannelComponent::getUniqueName(String& name) const {
    name = String();
    if (const IObjectNode* parent = getParent()) {
        name.append(parent->getName());
        name.append(String("."));
    }
    name.append(getShortName());
}

std::int32_t ChannelComponent::getPosition() const {
    const Component* parent = Component::cast(getParent());
    // An unlisted channel gives -1 + 1 = 0, the same answer as having no parent; real positions
    // start at 1.
    return parent ? indexAmong(*parent, this) + 1 : 0;
}

String ChannelComponent::getShortName() const {
    // A style other than the two handled below leaves the bare prefix.
    String name(namePrefix);
    if (nameStyle == kNumberedName) {
        name.append(String(" "));
        name.appendIntValue(getPosition());
    } else if (nameStyle == kLetteredName) {
        name.append(String(" "));
        // Position 1 gives 65, "A", and 26 gives 90, "Z"; letters cover only that range.
        const char16_t letter = static_cast<char16_t>(64 + getPosition());
        name.appendCharacters(&letter, 1);
    }
    return name;
}

void ChannelComponent::select() {
    // The getter runs buildContents first, so a channel still waiting for its contents can be
    // selected.
    if (IParameter* parameter = getSelectParam())
        parameter->setValue(Variant(static_cast<std::int32_t>(1)), true);
}

bool ChannelComponent::isSelected() const {
    const IParameter* parameter = getSelectParam();
    return parameter && parameter->getValue().asInt() != 0;
}

void ChannelComponent::makeVisible() {
    TZ_ASSERT_MAIN_THREAD();
    ChannelGroupComponent* group = ChannelGroupComponent::castFrom(getParent());
    if (!group) return;
    const std::int32_t index = indexAmong(*group, this);
    // The group takes the zero-based child index as its row, not the position from getPosition.
    if (index >= 0) group->makeChannelVisible(index);
}

ChannelComponent* ChannelComponent::castFrom(IUnknown* object) {
    return unknown_cast<ChannelComponent>(object);
}

} // namespace tz
