// ListParam: an integer parameter whose value selects one of its entries; MenuParam adds the hook through
// which the controller extends the menu before it is shown; PaletteParam takes its number of entries from
// a palette. ParamObjectList is the object list that menu parameters of other parts embed.
#pragma once

#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IntParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/uibase/Menus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class ListParam : public Implements<IntParam, IListParameter, IMenuType> {
    DECLARE_CLASS(ListParam, IntParam)
public:
    static constexpr UID kClassID{0x6E4557D2, 0x8482, 0x469E, 0xB5, 0xB0, 0xE6, 0xC9, 0x02, 0xB1, 0xD3, 0x53};
    /** The text of an entry that only separates others. */
    static constexpr const char* kSeparator = "-";

    /** An empty list: range 0 to -1, value 0. */
    explicit ListParam(const MutableCString& name = MutableCString());
    /** The integer fields and clones of the entries, in order. */
    ListParam(const ListParam& other);
    ListParam& operator=(const ListParam&) = delete;
    ~ListParam() override;

    Object* clone() const override;
    /** "appendString", "appendValue", "removeAll", "getValueAt", "getSelectedValue", "selectValue"; then
        the parameter's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    // IParameter
    std::int32_t getType() const override { return kListType; }
    /** A new maximum; a value above it is bounded without update. Emptying the list or filling an empty
        one always announces; a value bounded inside a non-empty list announces only through setValue. */
    void setMax(const Variant& value) override;
    /** To the next entry above (below) the value that is not a separator, with update. */
    void increment() override;
    void decrement() override;
    /** The entry's text at index value, through the formatter when it prints the entry; out is left alone
        when there is no such entry (an empty list with a formatter formats the value itself). */
    void toString(String& out, const Variant& value) const override;
    /** Selects the entry whose text equals text (through the formatter: the entry nearest the scanned
        value). Nothing when none matches. */
    void fromString(const String& text, bool update) override;
    using Object::toString;

    // IListParameter
    /** The entry is a Boxed::String that lists given the same text may share (lists of a model's element
        repeat in every strip): an entry made by addString is read, never changed (setValueAt replaces it). */
    void addString(const String& text, std::int32_t index) override;
    void addTitledValue(const Variant& value, const String& title, std::int32_t index) override;
    void addValue(const Variant& value, std::int32_t index) override;
    std::int32_t indexOfValue(const Variant& value) const override;
    Variant getValueAt(std::int32_t index) const override;
    bool setValueAt(std::int32_t index, const Variant& value) override;
    Variant getSelectedValue() const override;
    bool selectValue(const Variant& value, bool update) override;
    /** Removes the entry, sets the maximum and announces; nothing for an index outside the list. */
    void removeAt(std::int32_t index) override;
    void removeAll() override;
    bool isEmpty() const override { return entries.isEmpty(); }
    /** Entries that hold no number count as 0. */
    std::int32_t indexOfNearest(const Variant& value) const override;
    bool selectNearest(const Variant& value, bool update) override;

    // IMenuType
    /** Few lists have a menu type: those that do are kept in a locked table beside the parameters (no
        lock is taken while none has one). Valid until the next setMenuType or the end of the list. */
    const char* getMenuType() const override;
    void setMenuType(const char* type) override;

    /** Takes over the caller's reference to entry and inserts it at index; a negative index, or one past
        the end, appends. Null does nothing. */
    void insertEntry(Object* entry, std::int32_t index);
    std::int32_t countEntries() const { return entries.count(); }
    /** No new reference; null outside the list. A text entry may be shared with other lists: read it only. */
    Object* getEntry(std::int32_t index) const { return entries.at(index); }
    /** The entry at the value; null for an empty list. */
    Object* getSelectedEntry() const;
    /** Selects that very entry (the same object); false when it is not in the list. */
    bool selectEntry(const Object* entry, bool update);
    /** Whether the entry at index reads as a separator. */
    bool isSeparator(std::int32_t index) const;

    /** The object as a ListParam (or a class derived from it), else null. */
    static ListParam* castFrom(IUnknown* object) { return unknown_cast<ListParam>(object); }

private:
    /** The entries with one reference each, in one block that grows by four (most lists hold a few): a
        pointer and two counts, where an object array would take five times the room. */
    class Entries {
    public:
        Entries() = default;
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;
        /** Releases every entry. */
        ~Entries() { removeAll(); }

        std::int32_t count() const { return used; }
        bool isEmpty() const { return used == 0; }
        /** Null outside the list. */
        Object* at(std::int32_t index) const { return index >= 0 && index < used ? items[index] : nullptr; }
        /** The index of that very object, or -1. */
        std::int32_t index(const Object* entry) const;
        /** Takes over the reference at index 0 .. count; false (nothing taken) when the block cannot grow. */
        bool insertAt(std::int32_t index, Object* entry);
        /** Puts entry (its reference taken over) at index in place of the one there, which is released. */
        void replaceAt(std::int32_t index, Object* entry);
        /** Takes the entry out and hands its reference to the caller; null outside the list. */
        Object* takeAt(std::int32_t index);
        /** Takes every entry out first, then releases them. */
        void removeAll();

    private:
        Object** items = nullptr;
        std::int32_t used = 0;
        std::int32_t room = 0;
    };

    Entries entries;
};

class MenuParam : public Implements<ListParam, IMenuExtension> {
    DECLARE_CLASS(MenuParam, ListParam)
public:
    static constexpr UID kClassID{0x5B640B62, 0x3BD9, 0x48F3, 0x8D, 0xCA, 0xAF, 0xC3, 0xCE, 0x91, 0xEA, 0x04};
    /** The message the controller's observer face receives, with the menu as its one argument. */
    static constexpr const char* kExtendMenu = "extendMenu";

    explicit MenuParam(const MutableCString& name = MutableCString());
    MenuParam(const MenuParam& other) = default;
    MenuParam& operator=(const MenuParam&) = delete;

    Object* clone() const override;

    /** Sends "extendMenu" with the menu at once to the controller's observer face, when it has one; the
        name is not used. Answers kResultOk. */
    tresult extendMenu(IMenu* menu, const char* name) override;
};

class PaletteParam : public Implements<ListParam, IPaletteHolder> {
    DECLARE_CLASS(PaletteParam, ListParam)
public:
    static constexpr UID kClassID{0x77B397AC, 0xFCF6, 0x441F, 0x8D, 0x53, 0xFA, 0x4A, 0x36, 0x4E, 0x31, 0x22};

    explicit PaletteParam(const MutableCString& name = MutableCString());
    /** Retains palette and sets the maximum to its number of entries - 1. */
    PaletteParam(const MutableCString& name, IPalette* palette);
    PaletteParam(const PaletteParam& other) = default;
    PaletteParam& operator=(const PaletteParam&) = delete;

    Object* clone() const override;

    IPalette* getPalette() const override { return palette.get(); }
    /** The maximum becomes the palette's number of entries - 1 (-1 without one), then the palette is
        kept; "rangeChanged" with kRangeSignal. */
    void setPalette(IPalette* palette) override;

private:
    ObjectRef<IPalette> palette;
};

/** The object list member of menu parameters: retained objects, counted and read by index. Its owner
    keeps it alive. */
class ParamObjectList final : public Uncounted<IParamObjectList> {
public:
    ParamObjectList() = default;
    virtual ~ParamObjectList() = default;

    void menuOpening() override {}
    void menuClosed() override {}
    std::int32_t countObjects() const override { return static_cast<std::int32_t>(objects.size()); }
    IUnknown* getObjectAt(std::int32_t index) const override;

    /** Retains object and appends it; null is not added. */
    void append(IUnknown* object);
    /** Releases every object. */
    void removeAll() { objects.clear(); }

private:
    std::vector<ObjectRef<IUnknown>> objects;
};

} // namespace tz
