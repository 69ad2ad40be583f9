// ArrayBox: a read-only Container view of an array of values offered through the array face, for code
// that works on containers.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** An array of values, as script arrays and value lists offer it. */
class IArrayObject : public IUnknown {
public:
    static constexpr UID iid{0x929F632D, 0x0B8F, 0x4594, 0xA5, 0x0F, 0xD3, 0x3D, 0xB1, 0x9F, 0xA4, 0xC5};
    virtual std::int32_t getArrayLength() const = 0;
    /** Writes the element at index into out; false (out emptied) outside the array. */
    virtual bool getArrayElement(Variant& out, std::int32_t index) const = 0;
    virtual bool addArrayElement(const Variant& value) = 0;
    virtual bool setArrayElement(std::int32_t index, const Variant& value) = 0;
    virtual bool removeArrayElement(std::int32_t index) = 0;

protected:
    ~IArrayObject() = default;
};

/** Reads its array at every call. Elements that are not objects count, but answer null from at and are
    never found. Adding, removing and sorted insertion are refused. */
class ArrayBox : public Container {
    DECLARE_CLASS(ArrayBox, Container)
public:
    /** Retains array (which may be null: then the box is empty). */
    explicit ArrayBox(IArrayObject* array = nullptr) : array(array) {}
    ArrayBox(const ArrayBox& other) : Container(other), array(other.array) {}
    ArrayBox& operator=(const ArrayBox&) = delete;

    /** A box over the same array. */
    Object* clone() const override;

    Iterator* newIterator() const override;
    bool isEmpty() const override { return count() == 0; }
    std::int32_t count() const override;
    Object* at(std::int32_t index) const override;
    std::int32_t index(const Object* object) const override;
    std::int32_t indexOfEqual(const Object& object) const override;
    bool add(Object*) override { return false; }
    bool remove(Object*) override { return false; }
    void removeAll() override {}
    Object* findEqual(const Object& object) const override;
    bool addSorted(Object*) override { return false; }

    IArrayObject* getArray() const { return array; }

private:
    ObjectRef<IArrayObject> array;
};

/** Walks an ArrayBox by position. The box must outlive the iterator. */
class ArrayBoxIterator : public Iterator {
public:
    explicit ArrayBoxIterator(const ArrayBox& box) : box(box) {}
    ArrayBoxIterator(const ArrayBoxIterator&) = delete;
    ArrayBoxIterator& operator=(const ArrayBoxIterator&) = delete;

    void first() override { position = 0; }
    void last() override { position = box.count() - 1; }
    Object* next() override;
    Object* previous() override;
    bool done() const override { return position < 0 || position >= box.count(); }

private:
    const ArrayBox& box;
    std::int32_t position = 0;
};

} // namespace tz
