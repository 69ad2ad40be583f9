// Selections: what is selected in an edited document. SelectionList is a plain ordered list; Selection
// adds viewers, change counting and the hide/show bracket around changes; SimpleSelection holds items of
// any class, MixedSelection one sub-selection per item class.
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

/** What a selection tells the views that draw it (edit views, the editor component). */
class SelectionViewer {
public:
    virtual void showSelection(bool redraw) = 0;
    virtual void hideSelection(bool redraw) = 0;
    virtual void makeSelectionVisible(bool redraw) = 0;

protected:
    ~SelectionViewer() = default;
};

class ISelectionContainer : public IUnknown {
public:
    static constexpr UID iid{0xAEE50837, 0x403D, 0x44BF, 0xA5, 0xE7, 0x46, 0x72, 0x43, 0x2C, 0x5B, 0x08};
    /** isSelected of the Object behind item; false when there is none. */
    virtual bool isSelectedItem(IUnknown* item) = 0;

protected:
    ~ISelectionContainer() = default;
};

class ISelection : public IUnknown {
public:
    static constexpr UID iid{0xD5AFBBA5, 0x674A, 0x41E6, 0xAB, 0x9F, 0x78, 0x5A, 0x7D, 0x17, 0xE0, 0xB8};
    virtual std::int32_t getChangeCount() const = 0;
    /** A new iterator (the caller releases it) over the items of the class registered under className;
        null for an unknown class or when no iterator results. */
    virtual IIterator* newIteratorForClass(const char* className) = 0;
    virtual bool isSelectedItem(IUnknown* item) = 0;

protected:
    ~ISelection() = default;
};

/** The query and change operations common to all selections. Items are not retained. */
class SelectionContainer : public Implements<Object, ISelectionContainer> {
    DECLARE_CLASS(SelectionContainer, Object)
public:
    SelectionContainer() = default;
    SelectionContainer(const SelectionContainer& other) : Implements(other) {}

    virtual bool isEmpty() const = 0;
    /** More than one item is selected. */
    virtual bool isMultiple() const = 0;
    virtual bool isSelected(const Object* item) const = 0;
    /** Whether the item was added. */
    virtual bool select(Object* item) = 0;
    /** Whether the item was removed. */
    virtual bool unselect(Object* item) = 0;
    /** Whether something was removed. */
    virtual bool unselectAll() = 0;
    virtual bool unselectType(const ClassDescription& itemClass) = 0;
    virtual const ClassDescription& getItemClass() const = 0;
    /** Over the selected items of that class; null when there are none to walk. */
    virtual ObjectRef<Iterator> newIterator(const ClassDescription& itemClass) const = 0;
    virtual Object* getFirstItem() const = 0;

    bool isSelectedItem(IUnknown* item) override;
};

/** A plain list of items in the order they were selected; select does not look for duplicates. The items
    lie in one array: selecting thousands of items costs no allocation per item. */
class SelectionList : public SelectionContainer {
    DECLARE_CLASS(SelectionList, SelectionContainer)
public:
    SelectionList() = default;
    /** The same items, not clones of them. */
    SelectionList(const SelectionList& other) : SelectionContainer(other), items(other.items) {}
    SelectionList& operator=(const SelectionList&) = delete;

    Object* clone() const override { return new SelectionList(*this); }

    bool isEmpty() const override { return items.empty(); }
    bool isMultiple() const override { return items.size() > 1; }
    bool isSelected(const Object* item) const override;
    /** Never deduplicates. Here, where the selection's own select reaches it without a call. */
    bool select(Object* item) override {
        if (!item) return false;
        items.push_back(item);
        return true;
    }
    bool unselect(Object* item) override;
    bool unselectAll() override;
    bool unselectType(const ClassDescription& itemClass) override;
    const ClassDescription& getItemClass() const override { return Object::typeInfo; }
    /** Over the items as they are now: changes made while it walks do not move it. */
    ObjectRef<Iterator> newIterator(const ClassDescription& itemClass) const override;
    Object* getFirstItem() const override { return items.empty() ? nullptr : items.front(); }

    std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    /** The items in selection order in out (which is emptied first). */
    void collectItems(std::vector<Object*>& out) const { out.assign(items.begin(), items.end()); }

private:
    std::vector<Object*> items; // plain references
};

/** Adds viewers, change counting, the hide and show bracket and the script interface. */
class Selection : public Implements<SelectionContainer, ISelection> {
    DECLARE_CLASS(Selection, SelectionContainer)
public:
    Selection() = default;
    /** The flag and the counts; no viewers (each selection frees its own viewer entries). */
    Selection(const Selection& other);
    Selection& operator=(const Selection&) = delete;
    /** Signals "destroyed"; the viewers are not called. */
    ~Selection() override;

    /** Number of item classes. */
    virtual std::int32_t countTypes() const = 0;
    virtual bool canSelectType(const ClassDescription& itemClass) const = 0;
    /** Over the items of the index-th item class, or null. */
    virtual ObjectRef<Iterator> newIteratorAt(std::int32_t index) const = 0;
    /** The items of the index-th item class in out (which is emptied first), as newIteratorAt walks them. */
    virtual void collectItemsAt(std::int32_t index, std::vector<Object*>& out) const;

    /** Viewers are not owned; the party that adds one removes it before it goes. */
    void addViewer(SelectionViewer* viewer);
    /** Removes the first entry for viewer. */
    void removeViewer(SelectionViewer* viewer);
    const std::vector<SelectionViewer*>& getViewers() const { return viewers; }

    /** hideSelection on every viewer, then the change check; nothing while show and hide are suspended. */
    void hide(bool redraw);
    /** showSelection on every viewer, then the change check; nothing while suspended. */
    void show(bool redraw);
    /** makeSelectionVisible on every viewer. */
    void makeVisible(bool redraw);

    bool isShowHideSuspended() const { return showHideSuspended; }
    void setShowHideSuspended(bool state) { showHideSuspended = state; }
    std::int32_t getSignalledCount() const { return signalledCount; }
    /** The changes so far are never signalled. */
    void ignoreChanges() { signalledCount = changeCount; }

    /** A longer series of changes: hides once (unless already suspended), suspends show and hide, and at
        the end restores the flag; when it was clear, shows on the viewers without redraw and signals the
        changes once. */
    class SuspendScope {
    public:
        explicit SuspendScope(Selection& selection);
        ~SuspendScope();
        SuspendScope(const SuspendScope&) = delete;
        SuspendScope& operator=(const SuspendScope&) = delete;

    private:
        Selection& selection;
        bool wasSuspended;
    };

    // ISelection
    std::int32_t getChangeCount() const override { return changeCount; }
    IIterator* newIteratorForClass(const char* className) override;
    bool isSelectedItem(IUnknown* item) override { return SelectionContainer::isSelectedItem(item); }

    /** "showHideSuspended". */
    bool getProperty(Variant& value, const char* name) const override;
    /** "showHideSuspended": an integer not 0, or a floating-point value whose integer part is not 0. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "isSelected", "isEmpty", "isMultiple", "newIterator", "unselectAll", "unselectType",
        "ignoreChanges". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    /** Counts a change that reported success; answers it. */
    bool counted(bool changed) {
        if (changed) ++changeCount;
        return changed;
    }

private:
    bool showHideSuspended = false;
    std::vector<SelectionViewer*> viewers;
    std::int32_t changeCount = 0;
    std::int32_t signalledCount = 0;

    void checkChanges();
};

/** Items of any class in one SelectionList; the default selection of an edit model. */
class SimpleSelection : public Selection {
    DECLARE_CLASS(SimpleSelection, Selection)
public:
    SimpleSelection() = default;
    SimpleSelection(const SimpleSelection& other) : Selection(other), list(other.list) {}

    Object* clone() const override { return new SimpleSelection(*this); }

    bool isEmpty() const override { return list.isEmpty(); }
    bool isMultiple() const override { return list.isMultiple(); }
    bool isSelected(const Object* item) const override { return list.isSelected(item); }
    bool select(Object* item) override { return counted(list.select(item)); }
    bool unselect(Object* item) override { return counted(list.unselect(item)); }
    bool unselectAll() override { return counted(list.unselectAll()); }
    bool unselectType(const ClassDescription& itemClass) override {
        return counted(list.unselectType(itemClass));
    }
    const ClassDescription& getItemClass() const override { return list.getItemClass(); }
    ObjectRef<Iterator> newIterator(const ClassDescription& itemClass) const override {
        return list.newIterator(itemClass);
    }
    Object* getFirstItem() const override;

    std::int32_t countTypes() const override { return 1; }
    bool canSelectType(const ClassDescription&) const override { return true; }
    ObjectRef<Iterator> newIteratorAt(std::int32_t) const override { return newIterator(getItemClass()); }
    void collectItemsAt(std::int32_t, std::vector<Object*>& out) const override { list.collectItems(out); }

private:
    SelectionList list;
};

/** One sub-selection per item class; an item goes to the first sub-selection whose class is its own or an
    ancestor of it. */
class MixedSelection : public Selection {
    DECLARE_CLASS(MixedSelection, Selection)
public:
    MixedSelection();
    /** Owns clones of other's sub-selections (a clone that is no selection is left out). */
    MixedSelection(const MixedSelection& other);

    Object* clone() const override { return new MixedSelection(*this); }

    /** Appends a sub-selection, taking it over. */
    void addSubSelection(ObjectRef<Selection> subSelection);

    bool isEmpty() const override;
    bool isMultiple() const override;
    bool isSelected(const Object* item) const override;
    bool select(Object* item) override;
    bool unselect(Object* item) override;
    bool unselectAll() override;
    bool unselectType(const ClassDescription& itemClass) override;
    const ClassDescription& getItemClass() const override;
    ObjectRef<Iterator> newIterator(const ClassDescription& itemClass) const override;
    Object* getFirstItem() const override;

    std::int32_t countTypes() const override { return subSelections.count(); }
    bool canSelectType(const ClassDescription& itemClass) const override {
        return findSubSelection(itemClass) != nullptr;
    }
    ObjectRef<Iterator> newIteratorAt(std::int32_t index) const override;

    /** The sub-selection responsible for the item's class, or null. */
    virtual Selection* getSubSelection(const Object* item) const;

private:
    ObjectArray subSelections;

    Selection* subSelectionAt(std::int32_t index) const;
    Selection* findSubSelection(const ClassDescription& itemClass) const;
};

/** Lists the selection classes in the class list; once, main thread. */
void registerSelectionClasses();

} // namespace tz
