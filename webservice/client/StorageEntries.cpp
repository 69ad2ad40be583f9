// The account service's own entries: storage entries, collaborators and beta programmes as the service
// replies with them and as archives keep them.
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "webservice/client/ResultLists.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tz {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 0001-01-01 and 9999-12-31 23:59:59 in seconds since 1970.
constexpr std::int64_t kFirstSecond = -62135596800;
constexpr std::int64_t kLastSecond = 253402300799;

// Days from 1970-01-01 to a civil date, negative before it. Years are counted from March, so the
// leap day falls at the end of a year and the month lengths follow one formula. 1970-01-01 becomes
// year 1969 with era 4, year of era 369 and day of year 306, which gives 584388 + 135080 - 719468
// = 0.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // -400 / 400 = era -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Five months from March on have 153 days together, and the rounding spreads them as 31, 30,
    // 31, 30, 31. March is month 0 and starts at day 0, April is month 1 and starts at (153 + 2) /
    // 5 = 31.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/** A number as a 64-bit integer: integers as they are, floating point truncated and held to the range,
    decimal texts parsed when text is allowed; anything else 0. */
std::int64_t integerOf(const Variant& value, bool parseText) {
    if (value.isInt()) return value.asInt64();
    if (value.isFloat()) {
        const double number = value.asDouble();
        if (std::isnan(number)) return 0;
        // The bound is 2 to the 63rd, one more than INT64_MAX, which a double cannot hold exactly.
        // Values from there on are caught first, because converting them to an integer would be
        // undefined.
        if (number >= 9.2233720368547758e18) return INT64_MAX;
        if (number <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<std::int64_t>(number);
    }
    if (parseText && value.isString()) {
        const std::string text = value.asString().toUTF8();
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        // Digits at the start are enough, so "12abc" gives 12; when no digit is found, end has not
        // moved and the answer is 0.
        return end == text.c_str() ? 0 : parsed; // out of range: held at the ends
    }
    return 0;
}

// Strings and numbers both count, so an id sent as a number is kept as its text. A missing entry
// or one of another kind gives an empty text, which means that fields assigned from here lose
// their former value.
String textOf(const Attributes& list, const char* name) {
    Variant value;
    String text;
    if (list.getAttribute(value, name) && (value.isString() || value.isNumeric())) value.toString(text);
    return text;
}

// Leaves no entry for an empty text; textOf reads the missing entry back as empty, so nothing is
// lost between save and load.
void setIfSet(Attributes& list, const char* name, const String& text) {
    if (!text.isEmpty()) Attributes::setString(list, name, text);
}

/** The number under name when present. */
bool numberAt(const Attributes& list, const char* name, std::int64_t& number, bool parseText) {
    Variant value;
    // A missing entry leaves number untouched, so the caller's own value stands. An entry that is
    // present but not a number sets 0 and still counts as found.
    if (!list.getAttribute(value, name)) return false;
    number = integerOf(value, parseText);
    return true;
}

} // namespace

// Splits seconds since 1970 into a civil date and a time of day. Input outside the years 1 to 9999
// is held at the nearest end instead of failing.
DateTime dateTimeFromSeconds(std::int64_t seconds) {
    if (seconds < kFirstSecond) seconds = kFirstSecond;
    if (seconds > kLastSecond) seconds = kLastSecond;
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    // The remainder of a negative number is negative, so one day is borrowed. For -1 the rest
    // becomes 86399 and the day -1, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    // Civil date from days since 1970 (proleptic Gregorian).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // The corrections take out the leap days so that a division by 365 finds the year. The last
    // one matters only for day 146096, the final day of an era: 145999 / 365 gives 399, where
    // 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, so 10 and 11 are January and February and belong to the
    // next civil year. Day of year 306 gives mp 10, day 1 and month 1, and the year goes up by
    // one.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2);
    return DateTime(static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
                    static_cast<std::int32_t>(day), static_cast<std::int32_t>(rest / 3600),
                    static_cast<std::int32_t>(rest / 60 % 60), static_cast<std::int32_t>(rest % 60));
}

// The inverse of dateTimeFromSeconds for dates in its range; milliseconds are dropped.
std::int64_t secondsFromDateTime(const DateTime& value) {
    return daysFromCivil(value.year, value.month, value.day) * kSecondsPerDay + value.hour * 3600LL +
           value.minute * 60LL + value.second;
}

// StorageItem

void StorageItem::readReply(const Attributes& entry) {
    // These are the names of the service's reply and not those of the archive: "filesize", "image"
    // and "alternative" here are "fileSize", "imageURL" and "alternativeURL" in load and save, and
    // the creator is a nested object instead of two dotted names.
    id = textOf(entry, "id");
    title = textOf(entry, "name");
    if (title.isEmpty()) title = textOf(entry, "filename");
    type = textOf(entry, "type");
    description = textOf(entry, "description");
    Variant creator;
    if (entry.getAttribute(creator, "createdBy") && creator.isObject()) {
        // The class is checked before the static_cast, since the entry may hold an object of
        // another kind; the creator's names then keep their former values.
        if (Object* object = Object::castFrom(creator.asUnknown());
            object && object->canCast(Attributes::typeInfo)) {
            createdByUserName = textOf(static_cast<Attributes&>(*object), "username");
            createdByDisplayName = textOf(static_cast<Attributes&>(*object), "display_name");
        }
    }
    std::int64_t seconds = 0;
    if (numberAt(entry, "createdAt", seconds, false)) createdAt = dateTimeFromSeconds(seconds);
    permissions = textOf(entry, "permissions");
    std::int64_t size = 0;
    // The size may arrive as text, so "2048" gives 2048; createdAt above is taken from numbers
    // only.
    fileSize = numberAt(entry, "filesize", size, true) ? size : 0;
    imageURL = textOf(entry, "image");
    alternativeURL = textOf(entry, "alternative");
}

// Reads the names that save writes. Missing texts become empty and a missing size 0, but without a
// "createdAt" entry the date keeps its former value.
bool StorageItem::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    id = textOf(list, "id");
    title = textOf(list, "name");
    type = textOf(list, "type");
    description = textOf(list, "description");
    createdByUserName = textOf(list, "createdBy.userName");
    createdByDisplayName = textOf(list, "createdBy.displayName");
    std::int64_t seconds = 0;
    if (numberAt(list, "createdAt", seconds, false)) createdAt = dateTimeFromSeconds(seconds);
    permissions = textOf(list, "permissions");
    std::int64_t size = 0;
    fileSize = numberAt(list, "fileSize", size, false) ? size : 0;
    imageURL = textOf(list, "imageURL");
    alternativeURL = textOf(list, "alternativeURL");
    return true;
}

bool StorageItem::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setString(list, "id", id);
    Attributes::setString(list, "name", title);
    Attributes::setString(list, "type", type);
    Attributes::setString(list, "description", description);
    Attributes::setString(list, "createdBy.userName", createdByUserName);
    Attributes::setString(list, "createdBy.displayName", createdByDisplayName);
    Attributes::setString(list, "permissions", permissions);
    // A default DateTime stands for no date and is not written. Milliseconds are cleared for the
    // comparison because the stored seconds cannot carry them.
    DateTime noDate;
    DateTime compared = createdAt;
    compared.millisecond = 0;
    if (!(compared == noDate)) list.setAttribute("createdAt", Variant(secondsFromDateTime(createdAt)));
    // Zero is left out, as load takes a missing size for 0.
    if (fileSize != 0) list.setAttribute("fileSize", Variant(fileSize));
    setIfSet(list, "imageURL", imageURL);
    setIfSet(list, "alternativeURL", alternativeURL);
    return true;
}

// Collaborator

bool Collaborator::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    id = textOf(list, "id");
    title = textOf(list, "name");
    userId = textOf(list, "user_id");
    email = textOf(list, "email");
    role = textOf(list, "role");
    status = textOf(list, "status");
    return true;
}

// Writes the same six names that load reads. "user_id" is found in archives only;
// CollaboratorList::addEntry does not take it from a reply.
bool Collaborator::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setString(list, "id", id);
    Attributes::setString(list, "name", title);
    Attributes::setString(list, "user_id", userId);
    Attributes::setString(list, "email", email);
    Attributes::setString(list, "role", role);
    Attributes::setString(list, "status", status);
    return true;
}

// BetaProgram

bool BetaProgram::load(const Storage& storage) {
    ResultItem::load(storage);
    // Emptied first, so loading into a used object does not mix old and new products.
    products.removeAll();
    // Takes one object after another until none is left; detach passes the reference on to the
    // list, which then owns it.
    while (ObjectRef<ResultItem> product = Attributes::unqueueObject<ResultItem>(storage.getAttributes(), ""))
        products.add(product.detach());
    return true;
}

// The products are queued under the name from which load takes them, and the answer is that of the
// queueing.
bool BetaProgram::save(const Storage& storage) const {
    ResultItem::save(storage);
    return Attributes::queueObjects(storage.getAttributes(), "", products, 0);
}

// Lists

bool StorageList::load(const Storage& storage) {
    // Loaded items are added behind those already in the list, which is not emptied here.
    while (ObjectRef<StorageItem> item = Attributes::unqueueObject<StorageItem>(storage.getAttributes(), ""))
        items.add(item.detach());
    return true;
}

// Missing names do not drop an entry: the list still gets an item, with empty fields, and takes
// over its reference.
void StorageList::addEntry(Attributes& element) {
    auto* item = new StorageItem;
    item->readReply(element);
    items.add(item);
}

bool CollaboratorList::load(const Storage& storage) {
    while (ObjectRef<Collaborator> item =
               Attributes::unqueueObject<Collaborator>(storage.getAttributes(), ""))
        items.add(item.detach());
    return true;
}

void CollaboratorList::addEntry(Attributes& element) {
    auto* item = new Collaborator;
    item->id = textOf(element, "id");
    item->title = textOf(element, "name");
    item->email = textOf(element, "email");
    item->role = textOf(element, "role");
    item->status = textOf(element, "status");
    items.add(item);
}

bool BetaProgramList::load(const Storage& storage) {
    while (ObjectRef<BetaProgram> item = Attributes::unqueueObject<BetaProgram>(storage.getAttributes(), ""))
        items.add(item.detach());
    return true;
}

void BetaProgramList::addEntry(Attributes& element) {
    auto* program = new BetaProgram;
    program->id = textOf(element, "id");
    program->title = textOf(element, "title");
    Variant products;
    if (element.getAttribute(products, "products") && products.isObject()) {
        Object* object = Object::castFrom(products.asUnknown());
        // Only a queue is read; with anything else under "products" the programme is still added,
        // without products.
        if (object && object->canCast(AttributeQueue::typeInfo)) {
            auto& queue = static_cast<AttributeQueue&>(*object);
            ResultList collected;
            collected.addEntries(queue); // plain entries of an id and a title
            // The items belong to collected, which ends with this block, so the programme gets
            // clones of its own.
            for (std::int32_t i = 0; i < collected.count(); ++i)
                program->products.add(collected.at(i)->clone());
        }
    }
    items.add(program);
}

} // namespace tz
