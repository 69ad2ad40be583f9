/*
 * Gives scripts and stored documents access to rectangles, points and mouse events through field
 * names. rectField and pointField turn a name into the member it stands for, and loading, saving
 * and property access of the two geometry classes go through them. Incoming values pass
 * toCoordinate, so a field ends up with a 32-bit integer whatever was written. Names and methods
 * that a class does not know are handed on to Object. The mouse event is read-only for scripts and
 * lends out one cached Point.
 */
#include "framework/controls/core/BoxedGeometry.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tz {
namespace {

// The entries carry names without functions; the work is done by the string comparisons in
// invokeMethod. A new method therefore needs a row here and a branch there. The row of nulls ends
// the table.
const MethodDefinition rectMethods[] = {
    {"equals", nullptr, nullptr},
    {"pointInside", nullptr, nullptr},
    {"clone", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

const MethodDefinition pointMethods[] = {
    {"equals", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

// These names have to agree with rectField. One listed here but unknown there would end in
// Object::getProperty instead of reaching a field.
const PropertyDefinition rectProperties[] = {
    {"left", kTypeInt, nullptr, nullptr},  {"top", kTypeInt, nullptr, nullptr},
    {"right", kTypeInt, nullptr, nullptr}, {"bottom", kTypeInt, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

const PropertyDefinition pointProperties[] = {
    {"x", kTypeInt, nullptr, nullptr},
    {"y", kTypeInt, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Both rows are marked read-only, in line with MouseEvent having no setProperty of its own.
const PropertyDefinition mouseEventProperties[] = {
    {"modifier", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {"mouseLoc", kTypeObject | kTypeReadOnly, "Point", &Boxed::Point::typeInfo},
    {nullptr, 0, nullptr, nullptr},
};

/** The field of a rectangle named by a property or attribute name, or null. */
template <class R>
auto* rectField(R& rect, const char* name) {
    // The cast gives this return the same type as the others, which the deduced return type
    // requires. For a const rectangle that type is a pointer to const, so getProperty and save get
    // a read-only field.
    if (!name) return static_cast<decltype(&rect.left)>(nullptr);
    if (std::strcmp(name, "left") == 0) return &rect.left;
    if (std::strcmp(name, "top") == 0) return &rect.top;
    if (std::strcmp(name, "right") == 0) return &rect.right;
    if (std::strcmp(name, "bottom") == 0) return &rect.bottom;
    return static_cast<decltype(&rect.left)>(nullptr);
}

template <class P>
auto* pointField(P& point, const char* name) {
    if (!name) return static_cast<decltype(&point.x)>(nullptr);
    if (std::strcmp(name, "x") == 0) return &point.x;
    if (std::strcmp(name, "y") == 0) return &point.y;
    return static_cast<decltype(&point.x)>(nullptr);
}

// Load and save dereference the result of rectField for these names without a null test, so a name
// may be added only together with its branch there. The same holds for kPointNames and pointField.
const char* const kRectNames[] = {"left", "top", "right", "bottom"};
const char* const kPointNames[] = {"x", "y"};

// A missing attribute yields 0 rather than leaving the field alone, so loading a partial record
// resets the fields it does not mention.
std::int32_t readField(const IAttributes& list, const char* name) {
    Variant value;
    if (!list.getAttribute(value, name)) return 0;
    return Boxed::toCoordinate(value);
}

/** The Object a method argument holds, or null (not an object, or none). */
Object* objectArgument(IMessage& message, std::int32_t index) {
    // The count is checked first, so getArg is asked only for an argument that was passed.
    if (message.getArgCount() <= index) return nullptr;
    const Variant& argument = message.getArg(index);
    return argument.isObject() ? Object::castFrom(argument.asUnknown()) : nullptr;
}

} // namespace

DEFINE_CLASS_PERSISTENT(Boxed::Rect, Object, "Boxed::Rect", "Rect");
CLASS_INITIALIZER(BoxedRect) = ClassDescription::Initializer(Boxed::Rect::typeInfo)
                                   .classNamespace("Zorv")
                                   .methods(rectMethods)
                                   .properties(rectProperties)
                                   .registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::Point, Object, "Boxed::Point", "Point");
CLASS_INITIALIZER(BoxedPoint) = ClassDescription::Initializer(Boxed::Point::typeInfo)
                                    .classNamespace("Zorv")
                                    .methods(pointMethods)
                                    .properties(pointProperties)
                                    .registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::MouseEvent, Object, "Boxed::MouseEvent", "MouseEvent");
CLASS_INITIALIZER(BoxedMouseEvent) = ClassDescription::Initializer(Boxed::MouseEvent::typeInfo)
                                         .classNamespace("Zorv")
                                         .properties(mouseEventProperties)
                                         .registerClass();

namespace Boxed {

std::int32_t toCoordinate(const ::tz::Variant& value) {
    if (value.isInt()) return value.asInt();
    if (!value.isFloat()) return 0;
    const double number = value.asDouble();
    // NaN compares false with both limits below and would reach the cast, so it is sorted out
    // first.
    if (std::isnan(number)) return 0;
    // The limits are tested before the cast because converting a double outside the 32-bit range
    // is undefined. So 3e9 becomes 2147483647, while -2.7 passes both tests and becomes -2.
    if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (number <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number); // toward zero
}

// ---- Rect --------------------------------------------------------------------------------------------

bool Rect::pointInside(std::int32_t x, std::int32_t y) const {
    // With left 10 and right 20, x = 19 is inside and x = 20 is not, so two rectangles that touch
    // at an edge do not both claim a point on it.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool Rect::equals(const Object& other) const {
    // The static_cast below is valid only once this test has passed.
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return rect == static_cast<const Rect&>(other).rect;
}

bool Rect::load(const Storage& storage) {
    const IAttributes& list = storage.getAttributes();
    for (const char* name : kRectNames)
        *rectField(rect, name) = readField(list, name);
    return true;
}

bool Rect::save(const Storage& storage) const {
    IAttributes& list = storage.getAttributes();
    bool saved = true;
    // The store call stands to the left of && so that it still runs after an earlier failure: the
    // remaining fields are written, and the result is false if one of them failed.
    for (const char* name : kRectNames)
        saved = Attributes::setInt64Value(list, name, *rectField(rect, name)) && saved;
    return saved;
}

bool Rect::getProperty(::tz::Variant& value, const char* name) const {
    const std::int32_t* field = rectField(rect, name);
    if (!field) return Object::getProperty(value, name);
    value = ::tz::Variant(*field);
    return true;
}

bool Rect::setProperty(const char* name, const ::tz::Variant& value) {
    std::int32_t* field = rectField(rect, name);
    // A known name succeeds whatever the value is: writing a text to "left" stores 0 and still
    // returns true.
    if (!field) return Object::setProperty(name, value);
    *field = toCoordinate(value);
    return true;
}

bool Rect::invokeMethod(::tz::Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (method == "equals") {
        const Object* other = objectArgument(message, 0);
        // The type test comes before equals so that an object of another class answers false here,
        // without reaching the fallback to Object::equals.
        returnValue = ::tz::Variant(other != nullptr && other->canCast(typeInfo) && equals(*other));
        return true;
    }
    if (method == "pointInside") {
        const Object* other = objectArgument(message, 0);
        // The tests run left to right, so the casts to Point are reached only with an object that
        // really is one.
        const bool inside = other != nullptr && other->canCast(Point::typeInfo) &&
                            pointInside(static_cast<const Point*>(other)->getValue().x,
                                        static_cast<const Point*>(other)->getValue().y);
        returnValue = ::tz::Variant(inside);
        return true;
    }
    if (method == "clone") {
        // The new object arrives with a reference nobody else holds; adoptObject takes it over,
        // where setObjectShared would leave it unreleased.
        returnValue.adoptObject(new Rect(*this));
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- Point -------------------------------------------------------------------------------------------

Point* Point::cast(IUnknown* object) { return unknown_cast<Point>(object); }

bool Point::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return point == static_cast<const Point&>(other).point;
}

bool Point::load(const Storage& storage) {
    const IAttributes& list = storage.getAttributes();
    for (const char* name : kPointNames)
        *pointField(point, name) = readField(list, name);
    return true;
}

bool Point::save(const Storage& storage) const {
    IAttributes& list = storage.getAttributes();
    bool saved = true;
    // As in Rect::save, a failed x does not keep y from being written.
    for (const char* name : kPointNames)
        saved = Attributes::setInt64Value(list, name, *pointField(point, name)) && saved;
    return saved;
}

bool Point::getProperty(::tz::Variant& value, const char* name) const {
    const std::int32_t* field = pointField(point, name);
    if (!field) return Object::getProperty(value, name);
    value = ::tz::Variant(*field);
    return true;
}

bool Point::setProperty(const char* name, const ::tz::Variant& value) {
    std::int32_t* field = pointField(point, name);
    if (!field) return Object::setProperty(name, value);
    *field = toCoordinate(value);
    return true;
}

bool Point::invokeMethod(::tz::Variant& returnValue, IMessage& message) {
    // "equals" is the one method answered here; a script's "clone" on a point goes to Object,
    // unlike on a rectangle.
    if (message.getID() != "equals") return Object::invokeMethod(returnValue, message);
    const Object* other = objectArgument(message, 0);
    returnValue = ::tz::Variant(other != nullptr && other->canCast(typeInfo) && equals(*other));
    return true;
}

// ---- MouseEvent --------------------------------------------------------------------------------------

MouseEvent::MouseEvent(const ::tz::MouseEvent& source) : event(source) { event.time = 0; }

void MouseEvent::setEvent(const ::tz::MouseEvent& source) {
    event = source;
    event.time = 0;
    // Without a cached point nothing is made here, since getLocation builds it from the event when
    // first asked.
    if (location) location->setValue(event.position);
}

Point& MouseEvent::getLocation() const {
    if (!location) location = makeRef<Point>();
    // The position is written on each call, so a script's own changes to the point last only until
    // the next read. A clone made after the first read shares the point, and whichever event was
    // read or set last decides its position.
    location->setValue(event.position);
    return *location;
}

bool MouseEvent::getProperty(::tz::Variant& value, const char* name) const {
    if (name && std::strcmp(name, "modifier") == 0) {
        value = ::tz::Variant(static_cast<std::int32_t>(getModifiers()));
        return true;
    }
    if (name && std::strcmp(name, "mouseLoc") == 0) {
        // The event keeps its own reference in location, so the value shares the point instead of
        // adopting it.
        value.setObjectShared(&getLocation());
        return true;
    }
    return Object::getProperty(value, name);
}

} // namespace Boxed
} // namespace tz
