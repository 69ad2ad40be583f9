/*
 * Shows the host's text in place of a macro control's numeric value and answers how many controls
 * of each sort there are. When a control is initialized, its pilot parameter gets a formatter that
 * prints the text parameter; when the text later changes, notify makes the pilot signal a change
 * so that its views print again. The container works its counts out from its children at each
 * request, so it keeps no counter that adding or removing a control could put out of step.
 */
#include "app/show/DAWGlobalMacroControls.h"

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>

namespace tz {

DEFINE_CLASS(DAWGlobalMacroControls, ZadavuComponent, "DAWGlobalMacroControls");
DEFINE_CLASS(DAWMacroControl, ZadavuComponent, "DAWMacroControl");

namespace {

/** The value text of a macro control's pilot: whatever the value, the host's current "text". Holds the
    text parameter with a reference of its own, since views may keep the pilot longer than the control. */
class MacroTextFormatter : public Implements<Object, IFormatter> {
public:
    explicit MacroTextFormatter(IParameter* text) : text(text) {}

    bool isNormalized() const override { return false; }
    // The value argument is ignored, so the text is the same for whatever value a view asks about.
    // It is read at each call, with no copy that could go stale.
    bool print(String& out, const Variant&) const override {
        text->getString(out);
        return true;
    }
    // Refuses typed input: the text comes from the host, and there is no rule here for turning it
    // back into a value.
    bool scan(Variant&, const String&) const override { return false; }
    const char* getName() const override { return nullptr; }

private:
    ObjectRef<IParameter> text;
};

} // namespace

// ---- DAWGlobalMacroControls ------------------------------------------------------------------------------

DAWGlobalMacroControls::DAWGlobalMacroControls() = default;
DAWGlobalMacroControls::~DAWGlobalMacroControls() = default;

Object* DAWGlobalMacroControls::clone() const { return new DAWGlobalMacroControls(*this); }

// A child must have both the right class and the right name, so other components among the
// children do not count. With controls "float0", "float1" and "bool0", "floatCount" is 2,
// "boolCount" is 1 and "maxCount" is 2.
std::int32_t DAWGlobalMacroControls::countControls(const char* prefix) const {
    const String start(prefix);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < countChildren(); ++i) {
        IObjectNode* child = getChild(i);
        if (unknown_cast<DAWMacroControl>(child) && child->getName().startsWith(start)) ++count;
    }
    return count;
}

bool DAWGlobalMacroControls::getProperty(Variant& value, const char* name) const {
    // A null name must not reach strcmp; it goes straight to the base class.
    if (name) {
        if (std::strcmp(name, "floatCount") == 0) {
            value = Variant(countControls("float"));
            return true;
        }
        if (std::strcmp(name, "boolCount") == 0) {
            value = Variant(countControls("bool"));
            return true;
        }
        if (std::strcmp(name, "maxCount") == 0) {
            value = Variant(std::max(countControls("bool"), countControls("float")));
            return true;
        }
    }
    return ZadavuComponent::getProperty(value, name);
}

// ---- DAWMacroControl
// ---------------------------------------------------------------------------------------

DAWMacroControl::DAWMacroControl() = default;
DAWMacroControl::~DAWMacroControl() = default;

Object* DAWMacroControl::clone() const { return new DAWMacroControl(*this); }

// Both parameters must exist by the time this runs. If either is missing, the pilot keeps the
// formatter it had and the base initialization still goes ahead.
tresult DAWMacroControl::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    IParameter* pilot = findParameterByTag(kPilotTag);
    IParameter* text = findParameterByTag(kTextTag);
    if (pilot && text) {
        pilot->setFormatter(makeRef<MacroTextFormatter>(text).get());
        // Asks for changes of the text to be reported to this component, which the "changed"
        // branch of notify relies on.
        text->setFlag(IParameter::kNotifyController, true);
    }
    return ZadavuComponent::initialize(context);
}

void DAWMacroControl::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == MessageID::kChanged) {
        IParameter* text = findParameterByTag(kTextTag);
        // Identity is compared through isSameObject because subject and text are different
        // interface pointers, which may differ in address for one object.
        if (text && isSameObject(subject, text)) {
            // The pilot's text is the host's text: its views read it again; nothing is sent.
            if (Object* pilot = Object::castFrom(findParameterByTag(kPilotTag))) pilot->signalChanged();
            return;
        }
    }
    ZadavuComponent::notify(subject, message);
}

IUnknown* DAWMacroControl::getObject(const char* name, const UID& iid) {
    // The requested iid is not consulted for this name: the caller gets the control's IUnknown and
    // has to query it for the interface it needs.
    if (name && std::strcmp(name, kDropTarget) == 0) return asUnknown();
    return ZadavuComponent::getObject(name, iid);
}

} // namespace tz
