/*
 * Ties the visibility of a form's view to a parameter or a component property named in a short
 * text. The theme manager's hook hands a view, its controller and the text to followFormCondition,
 * which parses the text, looks the path up and hides the view with a warning when either step
 * fails. Otherwise a follower observes both the view and what it follows, judges the condition at
 * once and again on their messages. No caller keeps the follower: it lives on its own reference
 * until the view announces "destroyed".
 */
#include "framework/controls/stock/FormConditions.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <charconv>
#include <cstring>

namespace tz {

namespace {

constexpr std::size_t kMaxConditionLength = 1024;

/** Follows one condition for one view; keeps itself alive until the view says "destroyed". */
class ConditionFollower : public Object {
public:
    // The parameter wins when both are given. The source is retained and observed before the first
    // update, so the view already has its right state when the constructor returns.
    ConditionFollower(IView& view, const FormCondition& condition, IParameter* parameter,
                      Component* component)
        : view(&view), condition(condition) {
        // Compared by address only: a view that is going cannot be asked for its faces.
        viewSubject = adoptRef(tz::queryInterface<ISubject>(&view)).get();
        if (parameter)
            source.assign(parameter);
        else if (component)
            source.assign(component->asUnknown());
        tz::addObserver(&view, this);
        if (source) tz::addObserver(source.get(), this);
        parameterSource = parameter;
        componentSource = component;
        update();
    }

    void notify(ISubject* subject, IMessage& message) override {
        TZ_ASSERT_MAIN_THREAD();
        // The end has to be handled before the update below, which would touch the view again.
        // Other messages are not told apart: any of them, from the view or the source, judges the
        // condition anew.
        if (view && subject && subject == viewSubject && message.getID() == "destroyed") {
            end();
            return;
        }
        update();
    }

private:
    ~ConditionFollower() override = default;

    // A property that cannot be read returns false before the negation is applied, so "!name"
    // hides the view as well in that case. A value of a kind that does not fit the test counts as
    // false and is then turned round by "!".
    bool holds() const TZ_REQUIRES(theMainThread) {
        Variant value;
        if (parameterSource)
            value = parameterSource->getValue();
        else if (!componentSource || !componentSource->getProperty(value, propertyName().c_str()))
            return false;
        bool result = false;
        if (condition.compares)
            result = (value.isNumeric() || value.isString()) && value.asInt64() == condition.value;
        else if (value.isString())
            result = !value.asString().isEmpty();
        else if (value.isObject())
            result = value.asObject() != nullptr;
        else
            result = value.isNumeric() && value.asDouble() != 0;
        // For "!n=3" and a value of 3 both sides are true, so the condition does not hold; with a
        // value of 4 it does.
        return result != condition.negated;
    }

    // "a/b/n" gives "n". The result is not empty, since parse refuses a path that ends in "/".
    std::string propertyName() const {
        const std::size_t slash = condition.path.rfind('/');
        return slash == std::string::npos ? condition.path : condition.path.substr(slash + 1);
    }

    void update() TZ_REQUIRES(theMainThread) {
        if (!view) return;
        const bool shown = holds();
        if (view->isVisible() != shown) view->setVisible(shown);
    }

    // The observers are taken off while source still holds its object, and the fields are cleared
    // before the follower gives up its own reference. With view null, a message that still arrives
    // changes nothing.
    void end() TZ_REQUIRES(theMainThread) {
        ObjectRef<ConditionFollower> keep(this);            // the last reference goes at the end of this call
        if (viewSubject) viewSubject->removeObserver(this); // no faces asked of a view that is going
        if (source) tz::removeObserver(source.get(), this);
        view = nullptr;
        source.reset();
        parameterSource = nullptr;
        componentSource = nullptr;
        release(); // the reference the follower held on itself
    }

    IView* view TZ_GUARDED_BY(theMainThread); // not retained: the follower ends when it goes
    ISubject* viewSubject = nullptr;
    FormCondition condition;
    // what is followed, kept alive while the view lives
    ObjectRef<IUnknown> source TZ_GUARDED_BY(theMainThread);
    IParameter* parameterSource TZ_GUARDED_BY(theMainThread) = nullptr; // kept by source
    Component* componentSource TZ_GUARDED_BY(theMainThread) = nullptr;  // kept by source
};

} // namespace

// Takes the text apart from the outside in: "!gain=3" sets negated, then splits at the first "="
// into the value 3 and the path "gain". The path is stored last, so after a false return it is
// empty while other fields may already be set.
bool FormCondition::parse(const char* text, FormCondition& condition) {
    condition = FormCondition();
    if (!text) return false;
    // Looks at no more than 1026 characters, enough to recognise a text that is too long. Up to
    // 1025 pass, which leaves room for a "!" before a path of 1024.
    std::string written(text, strnlen(text, kMaxConditionLength + 2));
    if (written.size() > kMaxConditionLength + 1) return false;
    if (!written.empty() && written[0] == '!') {
        condition.negated = true;
        written.erase(0, 1);
    }
    const std::size_t equals = written.find('=');
    if (equals != std::string::npos) {
        const std::string number = written.substr(equals + 1);
        const char* end = number.data() + number.size();
        const auto [stop, error] = std::from_chars(number.data(), end, condition.value);
        // The whole rest must be the number: "n=", "n=5x", "n=+5" and a value beyond 64 bits are
        // refused, while "n=-5" passes.
        if (number.empty() || error != std::errc() || stop != end) return false;
        condition.compares = true;
        written.erase(equals);
    }
    if (written.empty() || written.size() > kMaxConditionLength ||
        written.find_first_of(" \t\r\n") != std::string::npos || written.back() == '/')
        return false;
    condition.path = std::move(written);
    return true;
}

void followFormCondition(IView& view, IUnknown* controller, const char* text) {
    TZ_ASSERT_MAIN_THREAD();
    FormCondition condition;
    if (!FormCondition::parse(text, condition)) {
        warnOfForm(std::string("the view condition \"") + (text ? text : "") + "\" cannot be read: hidden");
        view.setVisible(false);
        return;
    }
    // The component is looked up only when no parameter is found, so a parameter takes precedence
    // over a property of the same path.
    IParameter* parameter = findFormParameter(controller, condition.path.c_str());
    Component* component = nullptr;
    if (!parameter) {
        const std::size_t slash = condition.path.rfind('/');
        if (slash == std::string::npos) {
            component = Component::cast(controller);
        } else {
            const bool fromRoot = condition.path[0] == '/';
            Component* start = fromRoot ? &RootComponent::instance() : Component::cast(controller);
            const std::size_t from = fromRoot ? 1 : 0;
            // "a/b/n" gives "a/b" and "/a/n" gives "a". For "/n" the slash at 0 lies before from,
            // so the length is set to 0 instead of wrapping round, and the root component itself
            // is taken.
            const std::string components = condition.path.substr(from, slash > from ? slash - from : 0);
            if (start)
                component =
                    components.empty() ? start : start->lookupComponent(String::fromUTF8(components.c_str()));
        }
    }
    // Whether the component has the property is not tested here but at each update, so a property
    // that becomes readable later can still show the view.
    if (!parameter && !component) {
        warnOfForm("the view condition \"" + condition.path + "\" names nothing: hidden");
        view.setVisible(false);
        return;
    }
    // The follower holds the one reference it is made with until the view goes.
    new ConditionFollower(view, condition, parameter, component);
}

void installFormConditions() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetThemeManager().setFormConditionHook([](IView& view, IUnknown* controller, const char* condition) {
        followFormCondition(view, controller, condition);
    });
}

// An empty hook ends the following of new conditions; followers already made go on until their
// views are destroyed.
void uninstallFormConditions() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetThemeManager().setFormConditionHook({});
}

} // namespace tz
