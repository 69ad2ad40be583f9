// ListViewItem: one row of a list model — a title, an icon, enabled and checked flags and named detail
// values — and the clipboard converter that turns a collection of items into their titles as text.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

struct CellDrawInfo;
struct CellTextInfo;
class IClipboardConverter;
class Variant;

class ListViewItem : public Object {
    DECLARE_CLASS(ListViewItem, Object)
public:
    ListViewItem() = default;
    explicit ListViewItem(const String& title) : title(title) {}
    /** Shares the icons and the details list with other (each retained). */
    ListViewItem(const ListViewItem& other);
    ListViewItem& operator=(const ListViewItem&) = delete;
    ~ListViewItem() override;

    const String& getTitle() const { return title; }
    void setTitle(const String& text) { title = text; }
    bool isEnabled() const { return !rareRecord() || rareRecord()->enabled; }
    void setEnabled(bool state);
    bool isChecked() const { return rareRecord() && rareRecord()->checked; }
    void setChecked(bool state);
    void setIcon(IImage* image);
    IImage* getSecondImage() const { return rareRecord() ? rareRecord()->secondImage.get() : nullptr; }
    void setSecondImage(IImage* image);

    /** The details list, made empty on the first call and the same afterwards (no reference added). */
    Attributes& getDetails();
    /** The details list, or null while none has been made. */
    Attributes* peekDetails() const { return rareRecord() ? rareRecord()->details.get() : nullptr; }
    /** Stores value under key, making the details list when needed. */
    void setDetail(const char* key, const Variant& value);

    virtual IImage* getIcon() const { return storedIcon(); }
    /** The value under key; false without a details list or such a key. */
    virtual bool getDetail(Variant& value, const char* key) const;
    /** Draws the detail under key into the cell: an image detail as drawIcon does, a number marked as a
        truth value (kTruthMark) as a check box placed by alignment, anything else as its text with
        drawTitle (objects by their text form, "[OBJECT]" when they have none). False without such a
        detail. */
    virtual bool drawDetail(const CellDrawInfo& info, const char* key, std::int32_t alignment) const;
    /** The size of a detail's text in font; false without such a detail or for an object detail. */
    virtual bool measureDetail(RectF& size, const char* key, const Font& font) const;
    /** Lets a subclass describe the cell of the column with key itself; false here. */
    virtual bool fillInfo(CellTextInfo& info, const char* key) const;
    /** The kind text of subclasses ("folder", "preset"); empty here. */
    virtual const char* getKind() const { return ""; }
    /** The object a view resolves the item to (retained for the caller): the item itself here; a subclass
        may answer the object it stands for. */
    virtual IUnknown* asObject() const;

    /** Another item: the titles in sorting order; anything else: by address. */
    std::int32_t compare(const Object& other) const override;
    /** The title. */
    bool toString(String& text) const override;
    /** A copy that shares the icons and the details list. */
    Object* clone() const override { return new ListViewItem(*this); }

    /** "title", "icon" and "details" (made on the first read); "details" is not writable. */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;

    /** The clipboard converter for collections of items (a new reference). */
    static IClipboardConverter* createClipboardConverter();

    /** The type-word bit that marks a number detail as a truth value (drawn as a check box). */
    static constexpr std::uint16_t kTruthMark = 0x20;
    /** A number detail marked as a truth value. */
    static Variant truthValue(bool state);
    /** A detail's text form: numbers printed, texts as they are, objects by their own text form. */
    static String detailText(const Variant& value);

    static constexpr const char* kHookName = "ListViewItem";
    static constexpr std::int32_t kHookPriority = 100;
    /** Registers and unregisters the converter with the clipboard (the kernel hooks call these). */
    static bool registerClipboardConverter();
    static void unregisterClipboardConverter();

private:
    // What few items set lives beside, made when first set: lists and browsers keep items by the
    // thousand, each with a title and mostly an icon. One slot holds the icon, or (marked) the record,
    // which then holds the icon too.
    struct RareSlots {
        ObjectRef<IImage> icon;
        ObjectRef<IImage> secondImage;
        ObjectRef<Attributes> details; // made on the first script read too
        bool enabled = true;
        bool checked = false;
    };
    static constexpr std::uintptr_t kRareMark = 1;
    RareSlots& rareSlots() const;
    RareSlots* rareRecord() const {
        return (iconOrRare & kRareMark) ? reinterpret_cast<RareSlots*>(iconOrRare & ~kRareMark) : nullptr;
    }
    IImage* storedIcon() const {
        return (iconOrRare & kRareMark) ? rareRecord()->icon.get() : reinterpret_cast<IImage*>(iconOrRare);
    }

    String title;
    mutable std::uintptr_t iconOrRare = 0; // a reference of its own to either
};

} // namespace tz
