/*
 * Keeps a list of pitch entries that can be looked up by position, pitch or name, and stores it as
 * attributes. On saving, the list wraps its entries in PitchInfoObject and queues them under the
 * empty name; on loading it takes them from that queue and filters them by the same rule. Lookups
 * by pitch use an index of pointers into the entry array, rebuilt on demand, so code that changes
 * the entries must clear indexValid. PitchNameSettings separately reads an order and a visibility
 * per pitch. registerPitchClasses completes the class descriptions for all of these.
 */
#include "music/model/pitch/PitchInfoList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/url/FileType.h"
#include "music/model/maps/StoredValues.h"
#include "music/model/pitch/NotationSymbols.h"
#include "platform/base/Hex.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

namespace tz {

namespace {

// The row of nulls ends the table. PitchInfoList::invokeMethod compares the name itself, so a
// method added here needs a branch there as well.
const MethodDefinition pitchListMethods[] = {
    {"getPitchName", "pitch: int", "string"},
    {nullptr, nullptr, nullptr},
};

/** The flag words in the order they are written. */
struct FlagWord {
    std::uint32_t bit;
    const char* word;
};
// flagsFromText looks words up here, while flagText spells them out itself; a changed word has to
// change in both, or saved flags no longer read back.
constexpr FlagWord kFlagWords[] = {
    {PitchInfo::kKeySwitch, "keyswitch"},
    {PitchInfo::kActive, "active"},
    {PitchInfo::kAssigned, "assigned"},
    {PitchInfo::kOneShot, "oneShot"},
    {PitchInfo::kSustainable, "sustainable"},
    {PitchInfo::kShow, "show"},
    {PitchInfo::kHide, "hide"},
};

// Writes at most one word of each exclusive pair, so the text can hold less than the flags do:
// kOneShot with kSustainable gives "oneShot" alone.
std::string flagText(std::uint32_t flags) {
    std::string text;
    const auto add = [&](const char* word) {
        if (!text.empty()) text += ' ';
        text += word;
    };
    // "active" is written only beside "keyswitch"; kActive without kKeySwitch leaves no trace in
    // the text.
    if ((flags & PitchInfo::kKeySwitch) != 0) {
        add("keyswitch");
        if ((flags & PitchInfo::kActive) != 0) add("active");
    }
    if ((flags & PitchInfo::kAssigned) != 0) add("assigned");
    if ((flags & PitchInfo::kOneShot) != 0)
        add("oneShot");
    else if ((flags & PitchInfo::kSustainable) != 0)
        add("sustainable");
    // kHide wins when both visibility bits are set, so 0x64 is written as "assigned hide".
    if ((flags & PitchInfo::kHide) != 0)
        add("hide");
    else if ((flags & PitchInfo::kShow) != 0)
        add("show");
    return text;
}

// Splits at single spaces or commas and combines the bits of the known words. "assigned, hide"
// yields "assigned", an empty word and "hide", which makes 0x04 | 0x40 = 0x44. The exclusive pairs
// are not enforced here: "show hide" sets both bits.
std::uint32_t flagsFromText(std::string_view text) {
    std::uint32_t flags = 0;
    std::size_t at = 0;
    // The bound includes text.size(), where substr is still valid and gives an empty word.
    // Stepping past the end then stops the loop, also for an empty text.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" ,", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        for (const FlagWord& flag : kFlagWords)
            if (word == flag.word) flags |= flag.bit;
        at = end + 1;
    }
    return flags;
}

/** A stored symbol code: a table code, for noteheads only one of category "Head"; else 0. */
std::uint32_t readSymbolCode(const Attributes& list, const char* name, bool notehead) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isString()) return 0;
    String text;
    value.toString(text);
    // A string_view needs a valid pointer even at length 0, hence the u"" in place of null.
    const std::u16string_view chars(text.getCharacters() ? text.getCharacters() : u"",
                                    static_cast<std::size_t>(text.length()));
    const std::uint32_t code = isNotationSymbol(symbolCodeFromText(chars));
    // An unknown code is already 0 here and has category 0, so it fails the notehead test too and
    // the result is the same.
    if (notehead && getNotationSymbolCategory(code) != notationSymbolCode("Head")) return 0;
    return code;
}

/** The colour of up to eight hexadecimal digits; 0 for any other text. */
std::uint32_t colorFromHex(std::string_view hex) {
    std::uint64_t color = 0;
    // More than eight digits would not fit 32 bits, so such text is rejected and not cut short.
    bool valid = !hex.empty() && hex.size() <= 8;
    for (const char c : hex) {
        const std::int32_t digit = hexDigitValue(c);
        valid = valid && digit >= 0;
        // A bad digit is added as 0 just to keep the arithmetic defined; valid already makes the
        // result 0. "ff8000" gives 0xFF8000.
        color = color * 16 + static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
    }
    return valid ? static_cast<std::uint32_t>(color) : 0;
}

/** Whether a colour read as a number is hexadecimal text: an XML document holds text alone and types an
    attribute of decimal digits as a number, so "80808080" arrives as 80,808,080. Other documents keep
    the type they were written with. */
bool isHexTypedAsNumber(const Variant& value, const Storage& storage) {
    const Archive* archive = storage.getArchive();
    if (!archive || archive->getFormat() != Archive::kXml || !value.isNumeric() || value.isFloat())
        return false;
    const std::int64_t number = value.asInt64();
    // 99999999 is the largest number that eight decimal digits can spell. A larger or negative one
    // cannot come from such hexadecimal text and is read as a plain number by the caller.
    return number >= 0 && number <= 99999999;
}

} // namespace

// ---- PitchInfo -------------------------------------------------------------------------------------------

void PitchInfo::setVisibility(std::int32_t state) {
    // Each case that sets one visibility bit clears the other, so the two are never both set by
    // this method: flags 0x44 with state 1 become 0x24.
    switch (state) {
    case 0:
        flags &= ~(kShow | kHide);
        break;
    case 1:
        flags = (flags | kShow) & ~kHide;
        break;
    case 2:
        flags = (flags | kHide) & ~kShow;
        break;
    default:
        break;
    }
}

// PitchInfoList applies this test on both load and save. The pitch, notehead, technique and
// remaining flags do not count, so an entry with nothing but those is left out of a stored list.
bool PitchInfo::carriesInformation() const {
    return !name.isEmpty() || color != 0 || (flags & (kShow | kHide)) != 0 ||
           (scorePitch >= 0 && scorePitch <= 127);
}

// ---- PitchInfoList::PitchInfoObject ----------------------------------------------------------------------

DEFINE_CLASS_PERSISTENT(PitchInfoList::PitchInfoObject, Object, "PitchInfoList::PitchInfoObject",
                        "Music.PitchName");

Object* PitchInfoList::PitchInfoObject::clone() const { return new PitchInfoObject(*this); }

bool PitchInfoList::PitchInfoObject::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    // Starting from defaults keeps values of an earlier load from surviving where an attribute is
    // absent.
    info = PitchInfo{};
    std::int32_t pitch = 0;
    storedvalue::readInt32(list, "pitch", pitch);
    // The clamp keeps the pitch usable as an index into the 128 slots of pitchIndex: a stored 200
    // becomes 127, a stored -5 becomes 0.
    info.pitch = std::clamp(pitch, 0, 127);
    getStringAttribute(list, info.name, "name");
    Variant value;
    // The order of the branches matters: hexadecimal text typed as a number is itself numeric, so
    // it has to be caught before the plain number branch. Leading zeros lost in typing do no harm,
    // since "00000080" arrives as 80 and "80" still reads as 0x80.
    if (list.getAttribute(value, "color")) {
        if (value.isString()) {
            String text;
            value.toString(text);
            info.color = colorFromHex(text.toUTF8());
        } else if (isHexTypedAsNumber(value, storage)) {
            // The digits were written as text; the document typed them as a decimal number.
            info.color = colorFromHex(std::to_string(value.asInt64()));
        } else if (value.isNumeric()) {
            // A double outside the integer range has no defined direct conversion, so it goes
            // through saturatedInt32. An integer keeps its low 32 bits, which turns -1 into
            // 0xFFFFFFFF.
            info.color = static_cast<std::uint32_t>(
                value.isFloat() ? storedvalue::saturatedInt32(value.asDouble()) : value.asInt64());
        }
    }
    storedvalue::readInt32(list, "scorePitch", info.scorePitch);
    info.notehead = readSymbolCode(list, "notehead", true);
    info.technique = readSymbolCode(list, "technique", false);
    // Flags count only as text; a number under this key leaves them at 0.
    if (list.getAttribute(value, "flags") && value.isString()) {
        String text;
        value.toString(text);
        info.flags = flagsFromText(text.toUTF8());
    }
    return true;
}

bool PitchInfoList::PitchInfoObject::save(const Storage& storage) const {
    // The pitch is always written. The other attributes are left out at their default values,
    // which load restores by starting from PitchInfo{}.
    Attributes& list = storage.getAttributes();
    list.setAttribute("pitch", Variant(info.pitch));
    if (!info.name.isEmpty()) list.setAttribute("name", Variant(info.name));
    if (info.color != 0) {
        String text;
        // Written as hexadecimal text of the kind colorFromHex reads, which accepts no more than
        // eight digits.
        text.appendHexValue(info.color, 8);
        list.setAttribute("color", Variant(text));
    }
    if (info.scorePitch >= 0 && info.scorePitch <= 127)
        list.setAttribute("scorePitch", Variant(info.scorePitch));
    if (info.notehead != 0)
        list.setAttribute("notehead", Variant(String(symbolCodeText(info.notehead).c_str())));
    if (info.technique != 0)
        list.setAttribute("technique", Variant(String(symbolCodeText(info.technique).c_str())));
    if (info.flags != 0) list.setAttribute("flags", Variant(String(flagText(info.flags).c_str())));
    return true;
}

// ---- PitchInfoList ---------------------------------------------------------------------------------------

DEFINE_CLASS_PERSISTENT(PitchInfoList, StorableObject, "PitchInfoList", "Music.PitchNameList");

// pitchIndex is deliberately not copied, because its pointers lead into the other list's entries.
// The new list starts with indexValid false and builds its own index on the first lookup by pitch.
PitchInfoList::PitchInfoList(const PitchInfoList& other)
    : Implements(), title(other.title), entries(other.entries), count(other.count) {}

Object* PitchInfoList::clone() const { return new PitchInfoList(*this); }

const FileType& PitchInfoList::getFileType() {
    static FileType type(nullptr, "pitchlist", "application/x.orvessan-pitchlist+xml");
    static TranslatedString description("FileType", "Pitch Names");
    // The type is created without a description and receives the translated text on the first
    // call; later calls find it set and leave it.
    if (type.getDescription().isEmpty()) type.setDescription(description.get());
    return type;
}

bool PitchInfoList::getFormat(FileType& format) const {
    format = getFileType();
    return true;
}

// Names the persistent classes found in a stored list: the list itself and its entries.
const ClassFilter* PitchInfoList::getClassFilter() const {
    static const ClassFilter filter{"Music.PitchNameList", "Music.PitchName"};
    return &filter;
}

// Neither the pitch range nor duplicates are checked here; getPitchInfo deals with both when it
// builds the index. No "changed" signal is sent, unlike in load and setPitchOrder.
bool PitchInfoList::addPitchInfo(const PitchInfo& info) {
    if (count >= kMaxEntries) return false;
    entries[static_cast<std::size_t>(count++)] = info;
    indexValid = false;
    return true;
}

// Resetting the used slots drops their names, so the unused part of the array holds plain defaults
// again.
void PitchInfoList::clearEntries() {
    for (std::int32_t i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)] = PitchInfo{};
    count = 0;
    indexValid = false;
}

// The pointer leads into the entry array itself, so after a reorder or a reload the same pointer
// shows whatever entry then occupies that slot.
const PitchInfo* PitchInfoList::getPitchInfoAt(std::int32_t index) {
    return index >= 0 && index < count ? &entries[static_cast<std::size_t>(index)] : nullptr;
}

const PitchInfo* PitchInfoList::getPitchInfo(std::int32_t pitch) {
    if (pitch < 0 || pitch > 127) return nullptr;
    // Rebuilt in list order, so a later entry overwrites an earlier one: with pitch 60 in slots 0
    // and 5, pitchIndex[60] ends at slot 5. Entries with a pitch outside 0 to 127 are skipped, as
    // they would index past the array.
    if (!indexValid) {
        pitchIndex.fill(nullptr);
        for (std::int32_t i = 0; i < count; ++i) {
            const PitchInfo& info = entries[static_cast<std::size_t>(i)];
            if (info.pitch >= 0 && info.pitch <= 127)
                pitchIndex[static_cast<std::size_t>(info.pitch)] = &info;
        }
        indexValid = true;
    }
    return pitchIndex[static_cast<std::size_t>(pitch)];
}

// Compares in list order and uses no index, so the cost grows with count. An empty name matches
// the first unnamed entry.
const PitchInfo* PitchInfoList::findPitchInfo(const String& name) {
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[static_cast<std::size_t>(i)].name == name) return &entries[static_cast<std::size_t>(i)];
    return nullptr;
}

bool PitchInfoList::setPitchOrder(const std::int32_t (&pitches)[128]) {
    // The new order is assembled in a copy, so returning false leaves the entries untouched.
    std::array<PitchInfo, kMaxEntries> ordered;
    std::int32_t found = 0;
    for (const std::int32_t pitch : pitches)
        if (const PitchInfo* info = getPitchInfo(pitch); info && found < kMaxEntries)
            ordered[static_cast<std::size_t>(found++)] = *info;
    // For a list with pitches 36 and 38, an order that names 36 once and never 38 finds 1 of 2
    // entries and is refused.
    if (found != count) return false;
    bool same = true;
    for (std::int32_t i = 0; i < count; ++i)
        same =
            same && ordered[static_cast<std::size_t>(i)].pitch == entries[static_cast<std::size_t>(i)].pitch;
    // An order that changes nothing succeeds without a signal, which spares listeners a needless
    // update.
    if (same) return true;
    entries = ordered;
    // The index must be dropped before the signal: its pointers still lead to the old slots, which
    // now hold other entries, and a listener may look up a pitch at once.
    indexValid = false;
    Message changed{MutableCString(MessageID::kChanged)};
    signal(changed);
    return true;
}

bool PitchInfoList::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& list = storage.getAttributes();
    title = String();
    getStringAttribute(list, title, "title");
    // This also clears indexValid, which is why the loop below can fill the slots directly without
    // doing so for each entry.
    clearEntries();
    while (const ObjectRef<PitchInfoObject> entry = Attributes::unqueueObject<PitchInfoObject>(list, "")) {
        // Key switches come from instruments, not documents.
        if ((entry->info.flags & PitchInfo::kKeySwitch) != 0 || !entry->info.carriesInformation()) continue;
        // Once 128 entries are kept, the loop goes on taking objects off the queue and drops them.
        if (count < kMaxEntries) entries[static_cast<std::size_t>(count++)] = entry->info;
    }
    // Sent after the loop, so listeners see the finished list. The deferred message below is
    // allocated with new because it has to outlive this call.
    Message changed{MutableCString(MessageID::kChanged)};
    signal(changed);
    deferSignal(new Message(MutableCString("notationDataChanged")));
    return true;
}

bool PitchInfoList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (!title.isEmpty()) list.setAttribute("title", Variant(title));
    for (std::int32_t i = 0; i < count; ++i) {
        const PitchInfo& info = entries[static_cast<std::size_t>(i)];
        // The same filter as in load, so entries dropped on reading are not written in the first
        // place.
        if ((info.flags & PitchInfo::kKeySwitch) != 0 || !info.carriesInformation()) continue;
        // detach gives up the local reference and kAdopt passes it to the queue, so the new object
        // is neither released early nor counted twice.
        queueObjectAttribute(list, "", makeRef<PitchInfoObject>(info).detach(), IAttributes::kAdopt);
    }
    return true;
}

bool PitchInfoList::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() != "getPitchName") return StorableObject::invokeMethod(returnValue, message);
    // -1 is no pitch, so a call without an argument, or with one that is no number, finds no entry
    // and returns an empty string.
    std::int32_t pitch = -1;
    if (message.getArgCount() > 0) {
        const Variant& argument = message.getArg(0);
        if (argument.isFloat())
            pitch = storedvalue::saturatedInt32(argument.asDouble());
        else if (argument.isInt())
            pitch = static_cast<std::int32_t>(std::clamp<std::int64_t>(argument.asInt64(), -1, 128));
    }
    const PitchInfo* info = getPitchInfo(pitch);
    returnValue = Variant(info ? info->name : String());
    returnValue.share();
    return true;
}

// ---- PitchNameSettings -----------------------------------------------------------------------------------

DEFINE_CLASS(PitchNameSettings, Object, "PitchNameSettings");

// Record has no default values of its own, so reset has to fill the array before it can be read.
PitchNameSettings::PitchNameSettings() { reset(); }

PitchNameSettings::PitchNameSettings(const PitchNameSettings& other)
    : Object(), records(other.records), flags(other.flags) {}

Object* PitchNameSettings::clone() const { return new PitchNameSettings(*this); }

void PitchNameSettings::reset() {
    // The starting order is the identity: record 60 is {60, 0}, visibility 0.
    for (std::int32_t k = 0; k < 128; ++k)
        records[static_cast<std::size_t>(k)] = {k, 0};
    flags = 0;
}

bool PitchNameSettings::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // Records beyond the stored ones keep these values: with two queued lists, records 0 and 1 are
    // read and record 2 stays {2, 0}.
    reset();
    std::int32_t use = 0;
    if (storedvalue::readInt32(list, "useSettingsOrder", use) && use != 0) flags |= kUseSettingsOrder;
    for (std::size_t n = 0; n < records.size(); ++n) {
        // Records are matched by queue position alone, so the stored sequence must follow the
        // pitches from 0 up.
        const ObjectRef<Attributes> child = Attributes::unqueueObject<Attributes>(list, "");
        if (!child) break;
        storedvalue::readInt32(*child, "order", records[n].order);
        storedvalue::readInt32(*child, "visibility", records[n].visibility);
    }
    return true;
}

// ---- Registration ----------------------------------------------------------------------------------------

namespace pitchrecords {
// constinit makes the compiler set these up before the program runs, so their contents do not
// depend on the order in which other static objects are constructed.
constinit ClassDescription pitchInfoListAlias(&Object::typeInfo, nullptr, "PitchInfoListAlias");
constinit ClassDescription soundVariationMapPitchInfo(&Object::typeInfo, &newInstanceOf<Object>,
                                                      "SoundVariationMapPitchInfo");
constinit ClassDescription soundVariationProviderPitchInfo(&Object::typeInfo, &newInstanceOf<Object>,
                                                           "SoundVariationProviderPitchInfo");
} // namespace pitchrecords

void registerPitchClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // A repeated call does nothing, so the descriptions are not completed or listed twice.
    std::call_once(once, [] {
        ClassDescription::Initializer(PitchInfoList::typeInfo)
            .classNamespace("Music")
            .methods(pitchListMethods)
            .registerClass();
        ClassDescription::Initializer(PitchInfoList::PitchInfoObject::typeInfo)
            .classNamespace("Music")
            .registerClass();
        ClassDescription::Initializer(PitchNameSettings::typeInfo).classNamespace("Music").registerClass();
        // These three end with done where the classes above use registerClass: they are completed
        // but not listed.
        for (ClassDescription* record :
             {&pitchrecords::pitchInfoListAlias, &pitchrecords::soundVariationMapPitchInfo,
              &pitchrecords::soundVariationProviderPitchInfo})
            ClassDescription::Initializer(*record).classNamespace("Music").done();
    });
}

} // namespace tz
