/*
 * Keeps list rows small and turns collections of rows into clipboard text. A row's icon slot holds
 * either an image pointer or, with its lowest bit set, a pointer to a side record made when
 * something less common is first set; setters and readers go through that slot, so both forms must
 * be handled wherever it is touched. Details live in an attribute list inside the record and are
 * looked up by key for drawing, measuring and scripts. The kernel hooks register one shared
 * converter at start and withdraw it at termination.
 */
#include "framework/controls/listmodels/ListViewItem.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextStreamer.h"
#include "platform/text/TextString.h"

#include <cmath>
#include <cstring>

namespace tz {

// Scripts make items through the list model, so the class is not registered for creation by name.
DEFINE_CLASS(ListViewItem, Object, "ListViewItem");

namespace {

/** Calls visit for each ListViewItem of a collection until it answers false. */
template <class Visit>
void forEachItem(IUnknown* data, Visit visit) {
    // Interfaces obtained here carry a reference, so adoptRef releases them on each exit. Objects
    // from nextObject are not released, as they are borrowed from the iterator.
    auto container = adoptRef(tz::queryInterface<IContainer>(data));
    if (!container) return;
    auto iterator = adoptRef(container->createIterator());
    if (!iterator) return;
    while (!iterator->done()) {
        IUnknown* next = iterator->nextObject();
        // A null entry is a gap to skip unless the iterator is done, which ends the walk. Objects
        // of other classes are passed over below.
        if (!next) {
            if (iterator->done()) break;
            continue;
        }
        if (auto* item = unknown_cast<ListViewItem>(next))
            if (!visit(*item)) return;
    }
}

/** Turns a collection of items into their non-empty titles, one per line, as UTF-16LE text. */
class ItemTextConverter final : public Counted<IClipboardConverter> {
public:
    // If the first item has an empty title the answer is false, even when later items have titles.
    bool canConvert(IUnknown* data, const UID& format) override {
        if (format != kClipboardTextFormat) return false;
        bool convertible = false;
        forEachItem(data, [&](ListViewItem& item) {
            convertible = !item.getTitle().isEmpty();
            return false; // the first item decides
        });
        return convertible;
    }

    // The line break is written before each title but the first, so "A", "", "B" gives A, a break,
    // then B with nothing after it. A failed write stops the walk and yields null, while a
    // collection without titles yields an empty stream.
    IUnknown* convert(IUnknown* data, const UID& format) override {
        if (format != kClipboardTextFormat) return nullptr;
        auto stream = makeRef<MemoryStream>();
        auto writer = adoptRef(ZorvCreateTextStreamer(
            stream->asStream(), kEncodingUTF16LE, ITextStreamer::kWriting, ITextStreamer::kNoByteOrderMark));
        if (!writer) return nullptr;
        bool first = true;
        bool failed = false;
        forEachItem(data, [&](ListViewItem& item) {
            const String& title = item.getTitle();
            if (title.isEmpty()) return true;
            if (!first && !writer->writeString(String().getText(), true)) failed = true;
            if (!writer->writeString(title.getText(), false)) failed = true;
            first = false;
            return !failed;
        });
        if (failed) return nullptr;
        IStream* result = stream->asStream();
        // The local reference ends on return, so the caller gets one of its own to release.
        result->retain();
        return result;
    }
};

// One holder shared by registering and unregistering, so that the very object given to the
// clipboard is the one withdrawn later.
ObjectRef<IClipboardConverter>& registeredConverter() {
    static ObjectRef<IClipboardConverter> converter;
    return converter;
}

} // namespace

KERNEL_INIT_HOOK(ListViewItem::registerClipboardConverter, ListViewItem::kHookName,
                 ListViewItem::kHookPriority);
KERNEL_TERMINATE_HOOK(ListViewItem::unregisterClipboardConverter, ListViewItem::kHookPriority);

// The copy gets its own record, so its flags can differ from then on, while a detail changed
// through either item shows in both if the list existed at copy time. The plain slot is a bare
// pointer and needs the explicit retain.
ListViewItem::ListViewItem(const ListViewItem& other) : Object(other), title(other.title) {
    if (const RareSlots* rare = other.rareRecord()) {
        iconOrRare = reinterpret_cast<std::uintptr_t>(new RareSlots(*rare)) | kRareMark;
    } else if (IImage* icon = other.storedIcon()) {
        icon->retain();
        iconOrRare = reinterpret_cast<std::uintptr_t>(icon);
    }
}

// Whichever form the slot has, the item owns it: the record is deleted, a bare icon gives back its
// one reference.
ListViewItem::~ListViewItem() {
    if (RareSlots* rare = rareRecord()) {
        rare->details = nullptr;
        rare->icon = nullptr;
        delete rare;
    } else if (IImage* icon = storedIcon()) {
        icon->release();
    }
}

// Pointers to records and images are aligned, which leaves the lowest bit free as the mark: a
// record at 0x5000 is stored as 0x5001. The icon must be read before the slot is overwritten. Once
// made, the record stays until the item is destroyed, so the returned reference lasts as long. The
// slot is mutable because reading "details" from a const item also comes here.
ListViewItem::RareSlots& ListViewItem::rareSlots() const {
    if (RareSlots* rare = rareRecord()) return *rare;
    auto* rare = new RareSlots;
    rare->icon = adoptRef(storedIcon()); // the slot's reference moves into the record
    iconOrRare = reinterpret_cast<std::uintptr_t>(rare) | kRareMark;
    return *rare;
}

void ListViewItem::setEnabled(bool state) {
    // Enabled is the default, so enabling an item without a record allocates nothing; setChecked
    // and setSecondImage skip their defaults the same way.
    if (rareRecord() || !state) rareSlots().enabled = state;
}

void ListViewItem::setChecked(bool state) {
    if (rareRecord() || state) rareSlots().checked = state;
}

void ListViewItem::setIcon(IImage* image) {
    if (RareSlots* rare = rareRecord()) {
        rare->icon = ObjectRef<IImage>(image);
        return;
    }
    IImage* old = storedIcon();
    // Retaining the new image before releasing the old one keeps the image alive when the same one
    // is set again. The slot is updated in between, so code run by the release already sees the
    // new icon.
    if (image) image->retain();
    iconOrRare = reinterpret_cast<std::uintptr_t>(image);
    if (old) old->release();
}

void ListViewItem::setSecondImage(IImage* image) {
    if (rareRecord() || image) rareSlots().secondImage = ObjectRef<IImage>(image);
}

Attributes& ListViewItem::getDetails() {
    RareSlots& slots = rareSlots();
    if (!slots.details) slots.details = makeRef<Attributes>();
    return *slots.details;
}

void ListViewItem::setDetail(const char* key, const Variant& value) { getDetails().setAttribute(key, value); }

bool ListViewItem::getDetail(Variant& value, const char* key) const {
    // Peeking keeps a lookup from creating a record for an item that has no details.
    Attributes* details = peekDetails();
    if (!details || !key) return false;
    return details->getAttribute(value, key);
}

Variant ListViewItem::truthValue(bool state) {
    Variant value(state);
    // The mark changes how drawDetail shows the number; the value itself stays as it was.
    value.type |= kTruthMark;
    return value;
}

String ListViewItem::detailText(const Variant& value) {
    String text;
    if (value.isObject()) {
        if (const Object* object = Object::castFrom(value.asUnknown()))
            if (object->toString(text)) return text;
        return String("[OBJECT]");
    }
    value.toString(text);
    return text;
}

// An object is tried as an image first and falls through to text when it is none; an unmarked
// number goes to text as well. True means the detail exists, even if its text is empty and nothing
// was drawn.
bool ListViewItem::drawDetail(const CellDrawInfo& info, const char* key, std::int32_t alignment) const {
    Variant value;
    if (!getDetail(value, key)) return false;
    if (value.isObject()) {
        auto image = adoptRef(tz::queryInterface<IImage>(value.asUnknown()));
        if (image) {
            ItemModel::drawIcon(image.get(), info, isEnabled());
            return true;
        }
    } else if (value.isNumeric() && (value.type & kTruthMark)) {
        // A floating truth value is truncated toward zero: 0.7 is unchecked.
        const bool on = value.isInt()
                            ? value.intValue != 0
                            : std::isfinite(value.floatValue) && std::trunc(value.floatValue) != 0.0;
        std::uint32_t placement = 0;
        if (alignment == 1) placement = ItemModel::kCheckBoxLeft;
        if (alignment == 2) placement = ItemModel::kCheckBoxRight;
        ItemModel::drawCheckBox(ItemModel::getViewTheme(info.view), info, on, isEnabled(), placement);
        return true;
    }
    const String text = detailText(value);
    if (!text.isEmpty()) ItemModel::drawTitle(info, text, isEnabled(), 0, alignment);
    return true;
}

bool ListViewItem::fillInfo(CellTextInfo&, const char*) const { return false; }

bool ListViewItem::measureDetail(RectF& size, const char* key, const Font& font) const {
    Variant value;
    if (!getDetail(value, key) || value.isObject()) return false;
    // Measures the same string that drawDetail prints for a text or an unmarked number, so the two
    // must keep using detailText.
    size = ZorvGetGraphicsHelper().measureText(detailText(value).toUTF8(), font);
    return true;
}

std::int32_t ListViewItem::compare(const Object& other) const {
    if (other.canCast(typeInfo))
        return title.compare(static_cast<const ListViewItem&>(other).title, IString::kSortingOrder);
    if (&other == this) return 0;
    // Gives objects of other classes a stable order: one at a lower address makes this item
    // compare as greater.
    return static_cast<const void*>(&other) < static_cast<const void*>(this) ? 1 : -1;
}

IUnknown* ListViewItem::asObject() const {
    // The item itself, as views and scripts know it.
    auto* self = const_cast<ListViewItem*>(this);
    self->retain();
    return self->asUnknown();
}

bool ListViewItem::toString(String& text) const {
    text = title;
    return true;
}

bool ListViewItem::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "title") == 0) {
        value.setStringShared(title);
        return true;
    }
    if (std::strcmp(name, "icon") == 0) {
        // Cleared first, so an item without an icon, or with one that scripts cannot use, answers
        // true with an empty value.
        value.clear();
        if (IImage* icon = storedIcon())
            if (auto face = adoptRef(tz::queryInterface<IScriptable>(icon)))
                value.setObjectShared(face.get());
        return true;
    }
    if (std::strcmp(name, "details") == 0) {
        RareSlots& slots = rareSlots();
        if (!slots.details) slots.details = makeRef<Attributes>();
        value.setObjectShared(slots.details.get());
        return true;
    }
    return false;
}

bool ListViewItem::setProperty(const char* name, const Variant& value) {
    if (!name) return false;
    if (std::strcmp(name, "title") == 0) {
        // A value that is not a string empties the title, and below, an object that is no image
        // clears the icon; both still answer true.
        title = value.isString() ? value.asString() : String();
        return true;
    }
    if (std::strcmp(name, "icon") == 0) {
        const auto image = adoptRef(tz::queryInterface<IImage>(value.asUnknown()));
        setIcon(image.get());
        return true;
    }
    return false;
}

IClipboardConverter* ListViewItem::createClipboardConverter() { return new ItemTextConverter; }

bool ListViewItem::registerClipboardConverter() {
    auto& converter = registeredConverter();
    // A repeated call reuses the existing converter instead of making a second one.
    if (!converter) converter = adoptRef(createClipboardConverter());
    ZorvGetClipboard().registerConverter(converter.get());
    return true;
}

void ListViewItem::unregisterClipboardConverter() {
    auto& converter = registeredConverter();
    // Nothing is held before registration or after an earlier call, so calling again does nothing.
    // The clipboard lets go before the holder drops its reference.
    if (!converter) return;
    ZorvGetClipboard().unregisterConverter(converter.get());
    converter = nullptr;
}

} // namespace tz
