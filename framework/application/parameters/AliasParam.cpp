// AliasParam: forwarding with neutral answers, the original's messages, loop refusal and the nesting limit.
#include "framework/application/parameters/AliasParam.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstring>
#include <vector>

namespace tz {

namespace {

// Describes the properties only: getProperty and setProperty pass any name on to the original
// without looking here. The row of nulls ends the table.
const PropertyDefinition aliasProperties[] = {
    {"value", kTypeVariant, nullptr, nullptr},
    {"default", kTypeVariant, nullptr, nullptr},
    {"type", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The signature texts are what scripts and tools see; they stay exactly as published.
const MethodDefinition aliasOwnMethods[] = {
    {"setOriginal", "original: Parameter", nullptr},
    {"hasOriginal", "", "bool"},
    {"setFeedbackNeeded", "needed: bool", nullptr},
};

/** The nesting of forwarded calls on this thread; parameters live on the main thread, but a count per
    thread keeps the guard exact wherever it runs. */
thread_local std::int32_t forwardDepth = 0;

/** One forwarded call: allowed while fewer than kMaxForwardDepth enclose it. */
class ForwardScope {
public:
    // allowed is decided before the count goes up, so the outermost call sees a depth of 0 and a
    // call already enclosed by kMaxForwardDepth others is refused.
    ForwardScope() : allowed(forwardDepth < AliasParam::kMaxForwardDepth) {
        // A refused scope is counted as well, because the destructor takes one off in either case.
        ++forwardDepth;
        if (!allowed && !warned) {
            warned = true;
            debugWarning("AliasParam: parameters forward to each other more than %d deep; answering neutral "
                         "values",
                         AliasParam::kMaxForwardDepth);
        }
    }
    ~ForwardScope() {
        // The depth is back at 0 only when the outermost call ends, and then the next chain may
        // warn again.
        if (--forwardDepth == 0) warned = false;
    }
    // A copied scope would take one off the count in its destructor without having added one.
    ForwardScope(const ForwardScope&) = delete;
    ForwardScope& operator=(const ForwardScope&) = delete;

    // The scope stops nothing by itself: whoever opens one has to test this before calling the
    // original.
    const bool allowed;

private:
    static thread_local bool warned; // one warning per outermost call
};

thread_local bool ForwardScope::warned = false;

/** The scripting face of parameter (a new reference), or null. */
ObjectRef<IScriptable> scriptingOf(IParameter* parameter) {
    // queryInterface returns a new reference, which adoptRef takes over. Callers pass the original
    // without testing it and test the result instead.
    return adoptRef(tz::queryInterface<IScriptable>(parameter));
}

} // namespace

DEFINE_CLASS(AliasParam, Object, "AliasParam");
// No methods are given here; buildMethodTable adds them later, once the records of the other
// classes can be read.
CLASS_INITIALIZER(AliasParam) = ClassDescription::Initializer(AliasParam::typeInfo)
                                    .classNamespace("Zorv")
                                    .classID(AliasParam::kClassID)
                                    .properties(aliasProperties)
                                    .registerClass();

// Statics in different source files are initialised in no fixed order, and the table reads the
// records of three other classes, so it is joined in a kernel hook.
KERNEL_INIT_HOOK(AliasParam::buildMethodTable, "AliasParam", 0);

// Joins the alias's own methods with those of Parameter, ListParam and ImageProvider, since an
// alias may stand for any of them. The rows are copied unfiltered, the alias's own first. The
// table is static because the class description is given a pointer into it, and nothing may be
// added after that, as growing would move the rows. A second call finds it filled and leaves it
// alone.
bool AliasParam::buildMethodTable() {
    static std::vector<MethodDefinition> table;
    if (!table.empty()) return true;
    for (const MethodDefinition& method : aliasOwnMethods)
        table.push_back(method);
    for (const ClassDescription* record :
         {&Parameter::typeInfo, &ListParam::typeInfo, &ImageProvider::typeInfo})
        for (const MethodDefinition* m = record->getMethods(); m && m->name; ++m)
            table.push_back(*m);
    // Ends the joined table in the same way as the tables it was made from.
    table.push_back({nullptr, nullptr, nullptr});
    ClassDescription::Initializer(typeInfo).methods(table.data());
    return true;
}

AliasParam::AliasParam(const MutableCString& name) : name(name) {}

AliasParam::AliasParam(const AliasParam& other)
    : Implements(other), type(other.type), tag(other.tag), flags(other.flags), name(other.name),
      controller(other.controller) {
    // The link is set up through observeOriginal because the copy must register as an observer of
    // its own; copying the pointers alone would leave it deaf to the original. No change message
    // is sent.
    observeOriginal(other.original);
}

AliasParam::~AliasParam() {
    // Cleared first so that the change message from setOriginal does not reach the controller from
    // a half-destroyed alias.
    flags &= ~static_cast<std::uint32_t>(kNotifyController);
    // Stops observing the original, which would otherwise keep a pointer to a destroyed alias.
    setOriginal(nullptr);
    auto message = makeRef<Message>(MessageID::kDestroyed);
    signalOwn(*message);
}

// The clone refers to the same original; the original itself is not copied.
Object* AliasParam::clone() const { return new AliasParam(*this); }

// The alias's own interfaces win, and only what it lacks is asked of the original. A pointer found
// that way comes from the original and not from this alias. Without an original, or nested too
// deep, the alias's own failure code stands.
tresult AliasParam::queryInterface(const UID& iid, void** out) {
    const tresult own = Implements::queryInterface(iid, out);
    if (own == kResultOk || !out || !original) return own;
    ForwardScope scope;
    if (!scope.allowed) return own;
    return original->queryInterface(iid, out);
}

// ---- forwarding -----------------------------------------------------------------------------------------

template <class R, class F>
R AliasParam::forward(R neutral, F&& f) const {
    // Every forwarded getter comes through here. The caller's neutral value is the answer both
    // when there is no original and when the nesting limit is reached, so f can rely on a valid
    // parameter.
    if (!original) return neutral;
    ForwardScope scope;
    if (!scope.allowed) return neutral;
    return f(*original);
}

template <class F>
void AliasParam::forwardVoid(F&& f) const {
    // As forward, but for calls without a result: with no original, or nested too deep, the call
    // is dropped and nothing is remembered for a later original.
    if (!original) return;
    ForwardScope scope;
    if (scope.allowed) f(*original);
}

bool AliasParam::isOwnFlag(std::uint32_t mask) {
    // The mask must equal one own flag exactly. A mask that combines two of them is not taken as
    // own and goes to the original.
    for (std::uint32_t own : kOwnFlags)
        if (mask == own) return true;
    return false;
}

void AliasParam::setName(const MutableCString& newName) {
    // Only the alias is renamed; the original keeps its name.
    name = newName;
    Parameter::countNameChange();
}

std::int32_t AliasParam::getType() const {
    // -1 means that the alias has no type of its own and reports the original's.
    if (type != -1) return type;
    return forward(std::int32_t{0}, [](IParameter& p) { return p.getType(); });
}

bool AliasParam::isEnabled() const {
    return forward(false, [](IParameter& p) { return p.isEnabled(); });
}

void AliasParam::setEnabled(bool state) {
    forwardVoid([&](IParameter& p) { p.setEnabled(state); });
}

bool AliasParam::hasFlag(std::uint32_t mask) const {
    if (isOwnFlag(mask)) return (flags & mask) != 0;
    // Without an original kDisplayHint counts as set, and every other flag that is not the alias's
    // own as clear.
    return forward(mask == kDisplayHint, [&](IParameter& p) { return p.hasFlag(mask); });
}

void AliasParam::setFlag(std::uint32_t mask, bool state) {
    if (isOwnFlag(mask)) {
        if (state)
            flags |= mask;
        else
            flags &= ~mask;
        return;
    }
    forwardVoid([&](IParameter& p) { p.setFlag(mask, state); });
}

std::int32_t AliasParam::getUserValue() const {
    return forward(std::int32_t{0}, [](IParameter& p) { return p.getUserValue(); });
}

void AliasParam::setUserValue(std::int32_t value) {
    forwardVoid([&](IParameter& p) { p.setUserValue(value); });
}

void AliasParam::connect(IParamListener* newController, std::int32_t newTag) {
    // Not forwarded: the original stays connected to its own controller and tag.
    controller = newController;
    tag = newTag;
}

bool AliasParam::performUpdate() {
    return forward(false, [](IParameter& p) { return p.performUpdate(); });
}

void AliasParam::beginEdit() {
    forwardVoid([](IParameter& p) { p.beginEdit(); });
}

void AliasParam::endEdit() {
    forwardVoid([](IParameter& p) { p.endEdit(); });
}

IParameter* AliasParam::getOriginal() {
    // Asks the original in turn instead of returning the link. In a chain where A refers to B and
    // B to C, the question passes from A through B, and A returns what C answers.
    return forward(static_cast<IParameter*>(nullptr), [](IParameter& p) { return p.getOriginal(); });
}

IUnknown* AliasParam::resolve() {
    return forward(static_cast<IUnknown*>(nullptr), [](IParameter& p) { return p.resolve(); });
}

Variant AliasParam::getValue() const {
    return forward(Variant(std::int32_t{0}), [](IParameter& p) { return p.getValue(); });
}

void AliasParam::setValue(const Variant& value, bool update) {
    forwardVoid([&](IParameter& p) { p.setValue(value, update); });
}

Variant AliasParam::getMin() const {
    return forward(Variant(std::int32_t{0}), [](IParameter& p) { return p.getMin(); });
}

Variant AliasParam::getMax() const {
    // Together with getMin's 0 this gives an empty range, since the maximum lies below the
    // minimum.
    return forward(Variant(std::int32_t{-1}), [](IParameter& p) { return p.getMax(); });
}

void AliasParam::setMin(const Variant& value) {
    forwardVoid([&](IParameter& p) { p.setMin(value); });
}

void AliasParam::setMax(const Variant& value) {
    forwardVoid([&](IParameter& p) { p.setMax(value); });
}

Variant AliasParam::getDefault() const {
    return forward(Variant(std::int32_t{0}), [](IParameter& p) { return p.getDefault(); });
}

void AliasParam::setDefault(const Variant& value) {
    forwardVoid([&](IParameter& p) { p.setDefault(value); });
}

Variant AliasParam::boundValue(const Variant& value) const {
    return forward(Variant(std::int32_t{0}), [&](IParameter& p) { return p.boundValue(value); });
}

bool AliasParam::canIncrement() const {
    return forward(false, [](IParameter& p) { return p.canIncrement(); });
}

std::int32_t AliasParam::getPrecision() const {
    return forward(std::int32_t{1}, [](IParameter& p) { return p.getPrecision(); });
}

bool AliasParam::setPrecision(std::int32_t precision) {
    return forward(false, [&](IParameter& p) { return p.setPrecision(precision); });
}

void AliasParam::increment() {
    forwardVoid([](IParameter& p) { p.increment(); });
}

void AliasParam::decrement() {
    forwardVoid([](IParameter& p) { p.decrement(); });
}

void AliasParam::takeValue(IParameter& other, bool update) {
    forwardVoid([&](IParameter& p) { p.takeValue(other, update); });
}

float AliasParam::getNormalized() const {
    return forward(0.0f, [](IParameter& p) { return p.getNormalized(); });
}

void AliasParam::setNormalized(float value, bool update) {
    forwardVoid([&](IParameter& p) { p.setNormalized(value, update); });
}

float AliasParam::normalize(const Variant& value) const {
    return forward(0.0f, [&](IParameter& p) { return p.normalize(value); });
}

Variant AliasParam::denormalize(float value) const {
    // The neutral answer is an empty Variant here, not the integer 0 that getValue gives.
    return forward(Variant(), [&](IParameter& p) { return p.denormalize(value); });
}

IParamCurve* AliasParam::getCurve() const {
    return forward(static_cast<IParamCurve*>(nullptr), [](IParameter& p) { return p.getCurve(); });
}

void AliasParam::setCurve(IParamCurve* curve) {
    forwardVoid([&](IParameter& p) { p.setCurve(curve); });
}

IFormatter* AliasParam::getFormatter() const {
    return forward(static_cast<IFormatter*>(nullptr), [](IParameter& p) { return p.getFormatter(); });
}

void AliasParam::setFormatter(IFormatter* formatter) {
    forwardVoid([&](IParameter& p) { p.setFormatter(formatter); });
}

void AliasParam::toString(String& out, const Variant& value) const {
    // The lambda returns true to show that it ran. A false result can then only be the neutral
    // value, and the text is cleared so that the caller does not keep an old one.
    if (!forward(false, [&](IParameter& p) {
            p.toString(out, value);
            return true;
        }))
        out.clear();
}

void AliasParam::getString(String& out) const {
    if (!forward(false, [&](IParameter& p) {
            p.getString(out);
            return true;
        }))
        out.clear();
}

void AliasParam::fromString(const String& text, bool update) {
    forwardVoid([&](IParameter& p) { p.fromString(text, update); });
}

// ---- the original ---------------------------------------------------------------------------------------

bool AliasParam::leadsBackHere(IParameter* candidate) const {
    // Follows the links from the candidate until it meets this alias. If A refers to B and B to C,
    // then C.setOriginal(A) visits A, B and C, finds itself and answers true. A null candidate
    // leads nowhere.
    const IParameter* self = this;
    // Links are only made here, each after this check, so a chain of aliases has an end; the bound only
    // keeps the walk finite should one be made some other way.
    for (std::int64_t steps = 0; candidate && steps < (std::int64_t{1} << 20); ++steps) {
        if (candidate == self) return true;
        const AliasParam* alias = unknown_cast<AliasParam>(candidate);
        // A parameter that is no alias has no further link, so the chain ends here.
        if (!alias) return false;
        candidate = alias->original;
    }
    return false;
}

void AliasParam::observeOriginal(IParameter* parameter) {
    // Sets the link without checking for loops, letting go of the old subject or sending a
    // message; setOriginal does all that around this call. The subject is kept so that notify and
    // removeObserver use the very pointer that was registered.
    original = parameter;
    originalSubject = nullptr;
    if (!parameter) return;
    auto subject = adoptRef(tz::queryInterface<ISubject>(parameter));
    // The reference is given back at the end of this function, so the pointer is good only while
    // the original lives. notify drops the link when the original reports its destruction.
    originalSubject = subject.get(); // not counted, like the original
    if (originalSubject) originalSubject->addObserver(this);
}

void AliasParam::setOriginal(IParameter* parameter) {
    // Setting the alias itself or the present original changes nothing and sends no message.
    if (parameter == static_cast<IParameter*>(this) || parameter == original) return;
    // Checked before anything is undone, so a refused parameter leaves the present link in place.
    if (leadsBackHere(parameter)) {
        debugWarning("AliasParam '%s': refused an original that leads back to this alias", name.str());
        return;
    }
    // Has to come before observeOriginal, which overwrites originalSubject; the old original would
    // otherwise go on notifying this alias.
    if (originalSubject) originalSubject->removeObserver(this);
    observeOriginal(parameter);

    // The argument lets a receiver tell a change of original from a change of value.
    auto message = makeRef<Message>(MessageID::kChanged, Variant(kOriginalChanged));
    notifyControllerOf(*message);
    signalOwn(*message);
}

void AliasParam::notifyControllerOf(IMessage& message) {
    // The controller hears messages only while kNotifyController is set, and only if it offers
    // IObserver. The subject it is given is the alias, not the original.
    if (!controller || !(flags & kNotifyController)) return;
    auto observer = adoptRef(tz::queryInterface<IObserver>(controller));
    if (observer) observer->notify(static_cast<ISubject*>(this), message);
}

void AliasParam::signalOwn(IMessage& message) {
    // The alias signs as the subject, so its observers need not know the original.
    ZorvGetSignalHandler().signal(static_cast<ISubject*>(this), message);
}

void AliasParam::notify(ISubject* subject, IMessage& message) {
    // Only messages from the observed original are passed on; anything else is left to the base
    // class.
    if (!subject || subject != originalSubject) {
        Object::notify(subject, message);
        return;
    }
    if (message.getID() == MessageID::kDestroyed) {
        // The link is not counted, so it must go before the original does. Observers of the alias
        // first get the change message from setOriginal and then a destroyed message, although the
        // alias itself lives on without an original.
        setOriginal(nullptr);
        auto destroyed = makeRef<Message>(MessageID::kDestroyed);
        signalOwn(*destroyed);
        return;
    }
    ForwardScope scope; // observers that observe each other in a ring stop here
    if (!scope.allowed) return;
    // Other messages are passed on as they are, first to the controller and then to the alias's
    // observers.
    notifyControllerOf(message);
    signalOwn(message);
}

// ---- script face ----------------------------------------------------------------------------------------

bool AliasParam::getProperty(Variant& value, const char* property) const {
    // Properties are read from the original alone, so a type of the alias's own, which getType
    // prefers, does not show here. The answer is false without an original or without a scripting
    // face.
    auto scriptable = scriptingOf(original);
    if (!scriptable) return false;
    ForwardScope scope;
    return scope.allowed && scriptable->getProperty(value, property);
}

bool AliasParam::setProperty(const char* property, const Variant& value) {
    auto scriptable = scriptingOf(original);
    if (!scriptable) return false;
    ForwardScope scope;
    // Past the nesting limit the write is not made and false is returned.
    return scope.allowed && scriptable->setProperty(property, value);
}

// The three methods of the alias are answered here before anything is forwarded, so they act on
// this alias even when its original is an alias too. All others go to the original.
bool AliasParam::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (method == "setOriginal") {
        // An argument that is no parameter gives null here, and setOriginal then removes the link.
        auto parameter = adoptRef(tz::queryInterface<IParameter>(message.getArg(0).asUnknown()));
        setOriginal(parameter.get());
        // Reports that the call was handled, also when setOriginal refused the parameter.
        returnValue.setBool(true);
        return true;
    }
    if (method == "hasOriginal") {
        returnValue.setBool(hasOriginal());
        return true;
    }
    if (method == "setFeedbackNeeded") {
        // returnValue is left untouched, in keeping with the method's entry in the table, which
        // names no return type.
        setFlag(kNotifyController, message.getArg(0).asBool());
        return true;
    }
    auto scriptable = scriptingOf(original);
    if (!scriptable) return false;
    ForwardScope scope;
    return scope.allowed && scriptable->invokeMethod(returnValue, message);
}

} // namespace tz
