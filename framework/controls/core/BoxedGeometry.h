// Scriptable geometry values: Boxed::Rect, Boxed::Point and Boxed::MouseEvent, made by name from documents
// and scripts ("Rect", "Point", "MouseEvent").
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"

#include <cstdint>

namespace tz::Boxed {

// Inside this namespace the class names hide the value types of the same name, so those are written with
// their full name.

/** The field value of a script write or a stored attribute: an integer narrowed to 32 bits, a floating
    value truncated toward zero (held to the 32-bit range, NaN as 0), anything else 0. */
std::int32_t toCoordinate(const ::tz::Variant& value);

/** A rectangle: left, top, right, bottom; stored and scripted under those names. */
class Rect : public Object {
    DECLARE_CLASS(Rect, Object)
public:
    Rect() = default;
    explicit Rect(const ::tz::Rect& value) : rect(value) {}
    Rect(const Rect& other) : Object(), rect(other.rect) {}

    const ::tz::Rect& getValue() const { return rect; }
    void setValue(const ::tz::Rect& value) { rect = value; }

    /** Half-open: left <= x < right and top <= y < bottom, so a rectangle without width or height holds
        no point. */
    bool pointInside(std::int32_t x, std::int32_t y) const;

    Object* clone() const override { return new Rect(*this); }
    /** Another Boxed::Rect with the same four fields; anything else only itself. */
    bool equals(const Object& other) const override;
    /** Each field a stored number (missing or not a number: 0); always true. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    bool getProperty(::tz::Variant& value, const char* name) const override;
    bool setProperty(const char* name, const ::tz::Variant& value) override;
    /** "equals" (object), "pointInside" (point) and "clone"; an argument of the wrong kind answers false. */
    bool invokeMethod(::tz::Variant& returnValue, IMessage& message) override;

private:
    ::tz::Rect rect;
};

/** A point: x and y; stored and scripted under those names. */
class Point : public Object {
    DECLARE_CLASS(Point, Object)
public:
    Point() = default;
    explicit Point(const ::tz::Point& value) : point(value) {}
    Point(const Point& other) : Object(), point(other.point) {}

    const ::tz::Point& getValue() const { return point; }
    void setValue(const ::tz::Point& value) { point = value; }

    /** The Boxed::Point behind a scripting object (no reference added), or null. */
    static Point* cast(IUnknown* object);

    Object* clone() const override { return new Point(*this); }
    /** Another Boxed::Point with the same x and y; anything else only itself. */
    bool equals(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    bool getProperty(::tz::Variant& value, const char* name) const override;
    bool setProperty(const char* name, const ::tz::Variant& value) override;
    /** "equals" (object). */
    bool invokeMethod(::tz::Variant& returnValue, IMessage& message) override;

private:
    ::tz::Point point;
};

/** A copy of a mouse or touch event for scripts: its modifier keys ("modifier") and its location
    ("mouseLoc", one point object kept and refreshed on each read). Made by name it is the empty record. */
class MouseEvent : public Object {
    DECLARE_CLASS(MouseEvent, Object)
public:
    MouseEvent() = default;
    /** Copies the event; its time is not kept (0). */
    explicit MouseEvent(const ::tz::MouseEvent& source);
    /** Shares the cached point. */
    MouseEvent(const MouseEvent& other) : Object(), event(other.event), location(other.location) {}

    const ::tz::MouseEvent& getEvent() const { return event; }
    /** Takes a copy of the event without its time; a point handed out by "mouseLoc" follows it. */
    void setEvent(const ::tz::MouseEvent& source);
    /** The key state's modifier bits (KeyFlags::kModifierMask). */
    std::uint32_t getModifiers() const { return event.keys & kModifierMask; }
    /** The cached point with the event's location, made on the first call (no reference added). */
    Point& getLocation() const;

    Object* clone() const override { return new MouseEvent(*this); }

    /** "modifier" and "mouseLoc"; neither is writable. */
    bool getProperty(::tz::Variant& value, const char* name) const override;

private:
    ::tz::MouseEvent event;
    mutable ObjectRef<Point> location; // made on the first read of "mouseLoc"
};

} // namespace tz::Boxed
