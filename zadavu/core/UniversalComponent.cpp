#include "zadavu/core/UniversalComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "zadavu/model/ModelElement.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tz {

/** A parameter name and its title; never changed once made, shared by the components that use it. A member
    type rather than one of the file's own, since ParamTitles holds it. */
struct UniversalComponent::TitleRecord {
    MutableCString name;
    String title;
    mutable std::atomic<std::int32_t> uses{1};
};

namespace {

constinit UniversalParameterMaker parameterMaker = nullptr;

/** The key a parameter's value is kept under: its name made a valid attribute name, as the parameter
    container keeps it, so both read each other's states. */
MutableCString valueKey(const Attributes& attributes, const IParameter& parameter) {
    MutableCString key;
    key.assign(parameter.getName().str());
    attributes.makeValidName(key);
    return key;
}

using TitleRecord = UniversalComponent::TitleRecord;

const TitleRecord* useRecord(const TitleRecord* record) {
    record->uses.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void releaseRecord(const TitleRecord* record) {
    if (record && record->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

const TitleRecord* makeRecord(const MutableCString& name, const String& title) {
    return new TitleRecord{name, title};
}

/** What the title table keeps for one parameter element: the element's title text, the record made from it
    and the list block of that record alone, shared by the components whose first titled parameter this
    element makes (a list block is UniversalComponent::ParamTitles, released through releaseTitles). */
struct TitleEntry {
    std::string text;
    const TitleRecord* record = nullptr;
    UniversalComponent::ParamTitles* first = nullptr;
    TitleEntry() = default;
    TitleEntry(const TitleEntry&) = delete;
    TitleEntry& operator=(const TitleEntry&) = delete;
    ~TitleEntry();
};

/** The title entry of a parameter element and the parameter name its record was made for, shared by every
    component built from the element (a built host tree repeats each element hundreds of times). Entries
    are checked against the element's texts, so an element address that a later model reuses gets a record
    of its own. Main thread only, like the builds. */
TitleEntry& sharedTitle(const ParamElement& element, const MutableCString& name) {
    static std::unordered_map<const ParamElement*, TitleEntry> titles;
    static constexpr std::size_t kMaxTitles = 4096;
    auto found = titles.find(&element);
    if (found != titles.end() && found->second.text == element.title && found->second.record->name == name)
        return found->second;
    if (found == titles.end() && titles.size() >= kMaxTitles) titles.clear();
    TitleEntry& entry = titles[&element];
    entry.text = element.title;
    releaseRecord(entry.record);
    entry.record = makeRecord(name, String::fromUTF8(element.title));
    UniversalComponent::ParamTitlesDeleter{}(entry.first);
    entry.first = nullptr;
    return entry;
}

bool isSegmentSafe(const String& path, std::int32_t start, std::int32_t end) {
    const std::int32_t length = end - start;
    if (length == 0) return false;
    if (path.at(start) != u'.') return true;
    return !(length == 1 || (length == 2 && path.at(start + 1) == u'.'));
}

} // namespace

DEFINE_CLASS(UniversalComponent, Component, "UniversalComponent");
CLASS_INITIALIZER(UniversalComponent) =
    ClassDescription::Initializer(UniversalComponent::typeInfo).classNamespace("Zorv").registerClass();

// ---- parameter titles ------------------------------------------------------------------------------------

/** One block: a count of uses, the count and room, then a record pointer each (one use of the record each).
    A block of more than one use is shared and never changed: components built from one model element take
    their titles in the same order, so each block remembers the block that its last extension made (one
    more record) and the next component of the element takes that one too. A block of one use grows in place
    by 2n + 1, so that header and records fill the allocator's chunks. */
class UniversalComponent::ParamTitles {
public:
    std::atomic<std::int32_t> uses{1};
    std::int32_t count = 0;
    std::int32_t room = 0;
    const TitleRecord* nextRecord = nullptr; // compared only: next's last record
    ParamTitles* next = nullptr;             // one use: this block's records and nextRecord

    const TitleRecord** records() { return reinterpret_cast<const TitleRecord**>(this + 1); }
    const TitleRecord* const* records() const {
        return reinterpret_cast<const TitleRecord* const*>(this + 1);
    }

    /** A new empty list with room for room records; null without memory. */
    static ParamTitles* make(std::int32_t room) {
        void* block = std::malloc(sizeof(ParamTitles) + static_cast<std::size_t>(room) * sizeof(void*));
        if (!block) return nullptr;
        auto* titles = new (block) ParamTitles;
        titles->room = room;
        return titles;
    }

    /** A new list of one use with room for room and this list's records (each used again); null without
        memory. */
    ParamTitles* copy(std::int32_t newRoom) const {
        ParamTitles* made = make(newRoom);
        if (!made) return nullptr;
        for (std::int32_t i = 0; i < count; i++)
            made->records()[i] = useRecord(records()[i]);
        made->count = count;
        return made;
    }

    std::int32_t indexOf(const char* name) const {
        for (std::int32_t i = 0; i < count; i++)
            if (records()[i]->name == name) return i;
        return -1;
    }
};

static_assert(sizeof(UniversalComponent::ParamTitles) % sizeof(void*) == 0,
              "records follow the header at pointer alignment");

void UniversalComponent::ParamTitlesDeleter::operator()(ParamTitles* titles) const {
    // A chain of remembered extensions goes in a loop, not by recursion.
    while (titles && titles->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        for (std::int32_t i = 0; i < titles->count; i++)
            releaseRecord(titles->records()[i]);
        ParamTitles* next = titles->next;
        titles->~ParamTitles();
        std::free(titles);
        titles = next;
    }
}

std::int32_t UniversalComponent::countParamTitles() const {
    buildContents();
    return paramTitles ? paramTitles->count : 0;
}

namespace {

TitleEntry::~TitleEntry() {
    releaseRecord(record);
    UniversalComponent::ParamTitlesDeleter{}(first);
}

UniversalComponent::ParamTitles* useTitles(UniversalComponent::ParamTitles* titles) {
    titles->uses.fetch_add(1, std::memory_order_relaxed);
    return titles;
}

/** Before a list of one use changes in place: the extension it remembers would no longer extend it. */
void forgetExtension(UniversalComponent::ParamTitles& titles) {
    UniversalComponent::ParamTitlesDeleter{}(titles.next);
    titles.next = nullptr;
    titles.nextRecord = nullptr;
}

/** Puts record (one use handed over) under its name: in place of the record of that name (in a copy of a
    shared list), else appended: a shared list, or none, is replaced by the remembered list of one more
    record when that ends with this record, else by a new list, which is remembered. first, when given,
    is the shared list of this record alone. The record's use is dropped when there is no memory. */
template <class Titles>
void keepTitle(Titles& titles, const TitleRecord* record, UniversalComponent::ParamTitles** first = nullptr) {
    using List = UniversalComponent::ParamTitles;
    if (titles) {
        const std::int32_t index = titles->indexOf(record->name.str());
        if (index >= 0) {
            if (titles->uses.load(std::memory_order_acquire) > 1) {
                List* own = titles->copy(titles->room);
                if (!own) {
                    releaseRecord(record);
                    return;
                }
                titles.reset(own);
            }
            forgetExtension(*titles);
            releaseRecord(titles->records()[index]);
            titles->records()[index] = record;
            return;
        }
    }
    if (!titles || titles->uses.load(std::memory_order_acquire) > 1) {
        List** remembered = titles ? &titles->next : first;
        if (remembered && *remembered && (*remembered)->records()[(*remembered)->count - 1] == record &&
            (!titles || titles->nextRecord == record)) {
            releaseRecord(record); // the remembered list holds its own use
            titles.reset(useTitles(*remembered));
            return;
        }
        List* grown = titles ? titles->copy(titles->count + 1) : List::make(1);
        if (!grown) {
            releaseRecord(record);
            return;
        }
        grown->records()[grown->count++] = record;
        if (remembered) {
            UniversalComponent::ParamTitlesDeleter{}(*remembered);
            *remembered = useTitles(grown);
            if (titles) titles->nextRecord = record;
        }
        titles.reset(grown);
        return;
    }
    if (titles->count == titles->room) {
        List* grown = List::make(2 * titles->room + 1);
        if (!grown) {
            releaseRecord(record);
            return;
        }
        std::memcpy(static_cast<void*>(grown->records()), titles->records(),
                    static_cast<std::size_t>(titles->count) * sizeof(void*));
        grown->count = titles->count;
        titles->count = 0; // the records moved
        titles.reset(grown);
    }
    forgetExtension(*titles);
    titles->records()[titles->count++] = record;
}

} // namespace

String UniversalComponent::getParamTitle(const char* paramName) const {
    buildContents();
    if (!paramTitles || !paramName) return String();
    const std::int32_t index = paramTitles->indexOf(paramName);
    return index >= 0 ? paramTitles->records()[index]->title : String();
}

void UniversalComponent::setParamTitle(const char* paramName, const String& title) {
    if (!paramName) return;
    MutableCString name;
    name.assign(paramName);
    keepTitle(paramTitles, makeRecord(name, title));
}

// ---- construction --------------------------------------------------------------------------------------

UniversalComponent::UniversalComponent(const String& name) : Component(name) {}

UniversalComponent::UniversalComponent(const UniversalComponent& other)
    : Component(other), condition(other.condition) {
    if (other.rare()) setRareExtension(std::make_unique<Rare>(*other.rare()));
    if (other.paramTitles) paramTitles.reset(useTitles(other.paramTitles.get())); // shared until one changes
}

UniversalComponent::~UniversalComponent() {
    // A child that something else keeps alive must not point at the half-destroyed parent. Contents never
    // built have no children to unlink.
    discardDeferredContents();
    removeAll();
    std::free(idleChildList);
}

UniversalComponent::Rare& UniversalComponent::makeRare() {
    if (!rare()) setRareExtension(std::make_unique<Rare>());
    return *static_cast<Rare*>(getRareExtension());
}

const String& UniversalComponent::getGroup() const {
    static const String none;
    return rare() ? rare()->group : none;
}

void UniversalComponent::setGroup(const String& text) {
    if (rare() || !text.isEmpty()) makeRare().group = text;
}

void UniversalComponent::setStorageTag(std::int32_t tag) {
    if (rare() || tag != 0) makeRare().storageTag = tag;
}

std::int32_t UniversalComponent::getStorageTag() const { return rare() ? rare()->storageTag : 0; }

const UID& UniversalComponent::getInstanceClassUid() const {
    static constexpr UID none{};
    return rare() ? rare()->instanceClassUid : none;
}

void UniversalComponent::setInstanceClassUid(const UID& uid) {
    if (rare() || !uid.isNull()) makeRare().instanceClassUid = uid;
}

Object* UniversalComponent::clone() const { return new UniversalComponent(*this); }

void UniversalComponent::setMutable(bool state) {
    const std::uint32_t flags = getComponentFlags();
    setComponentFlags(state ? flags | kMutableFlag : flags & ~kMutableFlag);
}

const UID& UniversalComponent::getClassUID() const {
    return rare() && !rare()->instanceClassUid.isNull() ? rare()->instanceClassUid
                                                        : getTypeInfo().getClassID();
}

const UID& UniversalComponent::getClassID() const { return getClassUID(); }

bool UniversalComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, kClassUIDProperty) == 0) {
        char text[UID::kTextLength + 1];
        getClassUID().format(text, sizeof text);
        value.setCString(text);
        return true;
    }
    return Component::getProperty(value, name);
}

void UniversalComponent::setData(const Attributes&) {}

// ---- idle ----------------------------------------------------------------------------------------------

namespace {

/** The types declared idle-free; few, and read only when a list is worked out. */
std::vector<const std::type_info*>& idleFreeTypes() {
    static std::vector<const std::type_info*> types{&typeid(UniversalComponent)};
    return types;
}

} // namespace

void UniversalComponent::declareIdleFree(const std::type_info& type) {
    if (!isIdleFree(type)) idleFreeTypes().push_back(&type);
}

bool UniversalComponent::isIdleFree(const std::type_info& type) {
    for (const std::type_info* known : idleFreeTypes())
        if (*known == type) return true;
    return false;
}

void UniversalComponent::onIdle() {
    updateIdleChildren();
    for (std::int32_t i = 0; i < idleChildCount; i++) {
        idleChildList[i]->onIdle();
        // The children changed under the walk (one went, or came): the next pass walks them as they are.
        if (idleChildCount < 0) break;
    }
}

void UniversalComponent::updateIdleChildren() {
    if (idleChildCount >= 0) return;
    if (hasDeferredContents()) { // nothing below yet: building it adds children, which marks this stale
        idleChildCount = 0;
        return;
    }
    std::vector<UniversalComponent*> visited;
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; i++)
        if (UniversalComponent* child = castFrom(getChild(i)))
            if (!child->isIdleFreeSubtree()) visited.push_back(child);
    // Exactly as many as there are: the list changes only with the children, and most have none.
    std::free(idleChildList);
    idleChildList = nullptr;
    if (!visited.empty()) {
        idleChildList =
            static_cast<UniversalComponent**>(std::malloc(visited.size() * sizeof(UniversalComponent*)));
        if (!idleChildList) throw std::bad_alloc(); // as the vector it replaces would
        std::memcpy(static_cast<void*>(idleChildList), visited.data(),
                    visited.size() * sizeof(UniversalComponent*));
    }
    idleChildCount = static_cast<std::int32_t>(visited.size());
}

bool UniversalComponent::isIdleFreeSubtree() {
    if (!isIdleFree(typeid(*this))) return false;
    updateIdleChildren();
    return idleChildCount == 0;
}

void UniversalComponent::markIdleChildrenStale() {
    // A stale component's ancestors are stale already: each change marks the whole way up.
    for (ObjectNode* node = this; node;) {
        auto* component = dynamic_cast<UniversalComponent*>(node);
        if (!component) break;
        if (component->idleChildCount < 0 && component != this) break;
        component->idleChildCount = -1;
        node = component->getParentNode();
    }
}

bool UniversalComponent::addChild(ObjectNode* child) {
    const bool added = Component::addChild(child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::insertChild(std::int32_t index, ObjectNode* child) {
    const bool added = Component::insertChild(index, child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::addChildSorted(ObjectNode* child) {
    const bool added = Component::addChildSorted(child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::removeChild(ObjectNode* child) {
    const bool removed = Component::removeChild(child);
    if (removed) markIdleChildrenStale();
    return removed;
}

void UniversalComponent::removeAll() {
    // Stale first: the children go (and may be freed) inside the call.
    markIdleChildrenStale();
    std::free(idleChildList);
    idleChildList = nullptr;
    Component::removeAll();
}

IParameter* UniversalComponent::createParameter(const ParamElement& element, const ComponentModel& model) {
    if (!parameterMaker) return nullptr;
    ObjectRef<IParameter> made = parameterMaker(element, model);
    if (!made) return nullptr;
    IParameter* parameter = getParams().add(made.detach(), element.getTag()); // takes over the reference
    if (parameter && !element.title.empty()) {
        TitleEntry& entry = sharedTitle(element, parameter->getName());
        keepTitle(paramTitles, useRecord(entry.record), &entry.first);
    }
    return parameter;
}

// ---- paths ---------------------------------------------------------------------------------------------

namespace {

/** The names from component up to the first empty one, joined by "/" from the top down in one buffer (a
    name put in front of the path would copy it again each time); then, when name is given, a "/" after a
    path that is not empty and name taken as String takes ASCII: a name that is not ASCII adds nothing. */
String joinedPath(const IObjectNode* component, const char* name) {
    constexpr std::size_t kInline = 16;
    const String* inlineNames[kInline];
    std::vector<const String*> deeper; // past kInline levels, rare
    std::size_t depth = 0;
    std::size_t size = 0;
    for (const IObjectNode* node = component; node; node = node->getParent()) {
        const String& part = node->getName();
        if (part.isEmpty()) break;
        if (depth < kInline)
            inlineNames[depth] = &part;
        else
            deeper.push_back(&part);
        size += static_cast<std::size_t>(part.length()) + (depth > 0 ? 1 : 0);
        ++depth;
    }
    const std::size_t nameSize = name ? std::strlen(name) : 0;
    const bool nameTaken = name && std::all_of(name, name + nameSize,
                                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::size_t total = size + (name && depth > 0 ? 1 : 0) + (nameTaken ? nameSize : 0);
    if (total == 0) return String();

    // Most paths fit in place; a longer one goes on the heap.
    char16_t inPlace[128];
    std::u16string onHeap;
    char16_t* const start = total <= std::size(inPlace) ? inPlace : (onHeap.resize(total), onHeap.data());
    char16_t* out = start;
    for (std::size_t level = depth; level-- > 0;) {
        const String& part = *(level < kInline ? inlineNames[level] : deeper[level - kInline]);
        out = std::copy_n(part.getCharacters(), part.length(), out);
        if (level > 0) *out++ = u'/';
    }
    if (name && depth > 0) *out++ = u'/';
    if (nameTaken)
        out = std::transform(name, name + nameSize, out, [](char c) { return static_cast<char16_t>(c); });
    return String::fromCharacters(std::u16string_view(start, static_cast<std::size_t>(out - start)));
}

} // namespace

String UniversalComponent::makePath(const IObjectNode* component) { return joinedPath(component, nullptr); }

String UniversalComponent::makeParamPath(const IObjectNode* component, const IParameter& parameter) {
    return joinedPath(component, parameter.getName().str());
}

bool UniversalComponent::isPeerPathSafe(const String& path) {
    const std::int32_t length = path.length();
    if (length == 0) return false;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; i++) {
        if (i < length && path.at(i) != u'/') continue;
        if (!isSegmentSafe(path, start, i)) return false;
        start = i + 1;
    }
    return true;
}

IObjectNode* UniversalComponent::lookupPeerPath(const String& path) const {
    return isPeerPathSafe(path) ? lookupChild(path) : nullptr;
}

namespace {

template <class Lookup>
IParameter* findByPath(const UniversalComponent& self, const String& path, Lookup lookup) {
    const std::int32_t slash = path.find(String("/"), true, true);
    if (slash < 0) return self.findParameter(MutableCString(path).str());
    const UniversalComponent* owner = UniversalComponent::castFrom(lookup(path.subString(0, slash)));
    return owner ? owner->findParameter(MutableCString(path.subString(slash + 1)).str()) : nullptr;
}

} // namespace

IParameter* UniversalComponent::findParameterByPath(const String& path) const {
    return findByPath(*this, path, [this](const String& part) { return lookupChild(part); });
}

IParameter* UniversalComponent::findParameterByPeerPath(const String& path) const {
    return findByPath(*this, path, [this](const String& part) { return lookupPeerPath(part); });
}

namespace {

/** A peer path cut as findByPath and lookupChild cut it: the whole text, then either the parameter name
    alone, or the pieces of a safe component part and the name after the last "/" (an unsafe component
    part finds nothing). Only texts: what they name is asked of the tree at every use. */
struct PeerPathPieces {
    std::string key;
    String text;
    bool keyWithoutZero;
    bool hasOwnerPart = false;
    bool safe = false;
    std::vector<String> pieces;
    MutableCString name;
    // The parameter the path found last from foundFrom, through components with plain lookups only, and
    // the counts it was found at: it stands while neither count grew (0: nothing kept).
    const UniversalComponent* foundFrom = nullptr;
    IParameter* found = nullptr;
    std::uint64_t foundShape = 0;
    std::uint64_t foundStamp = 0;

    IParameter* keptAnswer(const UniversalComponent* from) const {
        if (foundFrom != from || foundShape != ObjectNode::getShapeCount() ||
            foundStamp != ParamContainer::getLookupStamp())
            return nullptr;
        return found;
    }

    /** Whether field holds key followed by its 0 (key has no 0 of its own, else a field holding its start
        would match). */
    bool isHeldBy(const char* field, std::size_t fieldSize) const {
        const std::size_t size = key.size();
        return keyWithoutZero && size < fieldSize && field[size] == 0 && sameBytes(field, key.data(), size);
    }

    /** memcmp(a, b, size) == 0 without the call for the short paths most are: two words that may overlap,
        read only within the size bytes. */
    static bool sameBytes(const char* a, const char* b, std::size_t size) {
        const auto same = [a, b]<class Word>(Word, std::size_t at) {
            Word x, y;
            std::memcpy(&x, a + at, sizeof x);
            std::memcpy(&y, b + at, sizeof y);
            return x == y;
        };
        if (size >= 8 && size <= 16) return same(std::uint64_t{}, 0) && same(std::uint64_t{}, size - 8);
        if (size >= 4 && size < 8) return same(std::uint32_t{}, 0) && same(std::uint32_t{}, size - 4);
        if (size < 4) {
            for (std::size_t i = 0; i < size; ++i)
                if (a[i] != b[i]) return false;
            return true;
        }
        return sameLongBytes(a, b, size);
    }
    [[gnu::noinline]] static bool sameLongBytes(const char* a, const char* b, std::size_t size) {
        return std::memcmp(a, b, size) == 0;
    }

    explicit PeerPathPieces(std::string_view utf8)
        : key(utf8), text(String::fromUTF8(utf8)), keyWithoutZero(utf8.find('\0') == std::string_view::npos) {
        const std::int32_t slash = text.find(String("/"), true, true);
        if (slash < 0) {
            name = MutableCString(text);
            return;
        }
        hasOwnerPart = true;
        const String ownerPart = text.subString(0, slash);
        name = MutableCString(text.subString(slash + 1));
        safe = UniversalComponent::isPeerPathSafe(ownerPart);
        if (!safe) return;
        const std::int32_t length = ownerPart.length();
        for (std::int32_t start = 0; start <= length;) {
            std::int32_t end = start;
            while (end < length && ownerPart.at(end) != u'/')
                end++;
            pieces.push_back(ownerPart.subString(start, end - start));
            start = end + 1;
        }
    }
};

/** What a lookup of the path asked last reads: nothing in it needs a destructor, so reaching it costs no
    check of the thread's first use. */
struct PeerPathLast {
    PeerPathPieces* last = nullptr; // the pieces answered last, still in their slot (null once they end)
    std::int32_t depth = 0;         // lookups inside a lookup (see PeerPathMemo)
};

constinit thread_local PeerPathLast peerPathLast;

/** The pieces of the peer paths this thread looked up, each with the answer it found last: a mixer's worth of
    controls moved in turn, or the values of as many parameters coming in, find their answers again
    without cutting the path or walking the tree. At most kKept paths are kept; the next one empties the
    table first. Paths longer than a packet's field are not kept. A lookup inside a lookup (a component that
    looks up a path while it answers findChildNode) goes without the table, so no entry changes under a
    walk. */
class PeerPathMemo {
public:
    static constexpr std::size_t kKept = 4096;
    static constexpr std::size_t kLongestKept = 256;

    PeerPathMemo() = default;
    PeerPathMemo(const PeerPathMemo&) = delete;
    PeerPathMemo& operator=(const PeerPathMemo&) = delete;
    /** The entries end with the thread: the pieces answered last are gone with them. */
    ~PeerPathMemo() { peerPathLast.last = nullptr; }

    /** The pieces answered last when they are those of utf8, else null. */
    PeerPathPieces* lastIf(std::string_view utf8) const {
        PeerPathPieces* last = peerPathLast.last;
        return last && last->key == utf8 ? last : nullptr;
    }

    PeerPathPieces& piecesOf(std::string_view utf8) {
        // A control being moved sends one path many times in a row: that one is found without a hash.
        if (PeerPathPieces* last = lastIf(utf8)) return *last;
        auto found = kept.find(utf8);
        if (found == kept.end()) {
            if (kept.size() >= kKept) {
                peerPathLast.last = nullptr;
                kept.clear();
            }
            auto pieces = std::make_unique<PeerPathPieces>(utf8);
            // The key views the pieces' own copy of the path, which lives as long as the entry.
            const std::string_view key = pieces->key;
            found = kept.emplace(key, std::move(pieces)).first;
        }
        peerPathLast.last = found->second.get();
        return *found->second;
    }

private:
    std::unordered_map<std::string_view, std::unique_ptr<PeerPathPieces>> kept;
};

thread_local PeerPathMemo peerPathMemo;

} // namespace

IParameter* UniversalComponent::findParameterByPeerPath(std::string_view utf8, String* text) const {
    // A control being moved sends one path many times in a row, and the tree mostly stays as it is: that
    // answer is found here, the rest in walkPeerPath.
    PeerPathMemo& memo = peerPathMemo;
    if (peerPathLast.depth == 0 && !text)
        if (const PeerPathPieces* last = memo.lastIf(utf8))
            if (IParameter* kept = last->keptAnswer(this)) return kept;
    return walkPeerPath(utf8, text);
}

[[gnu::hot]] IParameter* UniversalComponent::findKeptPeerPath(const char* field,
                                                              std::size_t fieldSize) const {
    // Only what needs no destructor is read: the memo itself is not reached.
    const PeerPathLast& kept = peerPathLast;
    if (kept.depth != 0) return nullptr;
    const PeerPathPieces* last = kept.last;
    return last && last->isHeldBy(field, fieldSize) ? last->keptAnswer(this) : nullptr;
}

IParameter* UniversalComponent::walkPeerPath(std::string_view utf8, String* text) const {
    PeerPathMemo& memo = peerPathMemo;
    if (peerPathLast.depth > 0 || utf8.size() > PeerPathMemo::kLongestKept) {
        const String path = String::fromUTF8(utf8);
        if (text) *text = path;
        return findParameterByPeerPath(path);
    }
    PeerPathPieces& path = memo.piecesOf(utf8);
    if (text) *text = path.text;
    if (IParameter* kept = path.keptAnswer(this)) return kept;
    if (path.hasOwnerPart && !path.safe) return nullptr;
    // Read before the walk: a change during it leaves the answer stale, never wrong.
    const std::uint64_t shape = ObjectNode::getShapeCount();
    const std::uint64_t stamp = ParamContainer::getLookupStamp();
    // Each component passed is asked whether it finds the piece asked of it by names alone.
    bool plain = true;
    const UniversalComponent* owner = this;
    if (path.hasOwnerPart) {
        peerPathLast.depth++;
        const IObjectNode* node = this;
        for (const String& piece : path.pieces) {
            plain = plain && owner && owner->findsChildPlainly(piece);
            node = node->findChildNode(piece);
            if (!node) break;
            if (plain) owner = castFrom(const_cast<IObjectNode*>(node));
        }
        peerPathLast.depth--;
        owner = castFrom(const_cast<IObjectNode*>(node));
    }
    IParameter* parameter = owner ? owner->findParameter(path.name.str()) : nullptr;
    // Only a parameter found is kept: one appended later could answer a name that found nothing. An
    // attached list's element ("@list[i]") is never kept, as the lists follow no count.
    if (parameter && plain && owner->findsParametersPlainly() && path.name.str()[0] != '@') {
        path.foundFrom = this;
        path.found = parameter;
        path.foundShape = shape;
        path.foundStamp = stamp;
    }
    return parameter;
}

bool UniversalComponent::hasPlainLookups() const { return typeid(*this) == typeid(UniversalComponent); }

bool UniversalComponent::findsChildPlainly(const String&) const { return hasPlainLookups(); }

bool UniversalComponent::findsParametersPlainly() const { return hasPlainLookups(); }

void UniversalComponent::addCondition(std::vector<MutableCString>& conditions,
                                      const MutableCString& condition) {
    if (condition.isEmpty()) return;
    for (const MutableCString& text : conditions)
        if (std::strcmp(text.str(), condition.str()) == 0) return;
    conditions.push_back(condition);
}

void UniversalComponent::collectConditions(std::vector<MutableCString>& conditions) const {
    addCondition(conditions, getCondition());
    if (const auto* waiting = dynamic_cast<const DeferredConditions*>(getDeferredContents())) {
        waiting->collectConditions(conditions);
        return;
    }
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; i++)
        if (const UniversalComponent* child = castFrom(getChild(i))) child->collectConditions(conditions);
}

UniversalComponent* UniversalComponent::castFrom(IUnknown* object) {
    return unknown_cast<UniversalComponent>(object);
}

void UniversalComponent::setParameterMaker(UniversalParameterMaker maker) { parameterMaker = maker; }

UniversalParameterMaker UniversalComponent::getParameterMaker() { return parameterMaker; }

// ---- state ---------------------------------------------------------------------------------------------

ObjectRef<ComponentFilter> UniversalComponent::findFilter(const Storage& storage) {
    const Archive* archive = storage.getArchive();
    const Attributes* context = archive ? Attributes::cast(archive->getContext()) : nullptr;
    if (!context) return {};
    Variant value;
    if (!context->getAttribute(value, ComponentFilter::kContextKey)) return {};
    return adoptRef(tz::queryInterface<ComponentFilter>(value.asUnknown()));
}

bool UniversalComponent::load(const Storage& storage) {
    const ObjectRef<ComponentFilter> filter = findFilter(storage);
    auto* self = static_cast<IScriptable*>(this);
    if (filter && !filter->acceptLoad(ComponentFilter::kComponent, MutableCString(getName()).str(), self))
        return true;
    const Attributes& attributes = storage.getAttributes();
    for (std::int32_t i = 0; i < parameterCount(); i++) {
        // Held for its turn: a listener told of the change may remove it.
        ObjectRef<IParameter> parameter(parameterAt(i));
        if (!parameter || !parameter->hasFlag(IParameter::kStorable)) continue;
        if (filter && !filter->acceptLoad(ComponentFilter::kParameter, parameter->getName().str(), parameter))
            continue;
        Variant value;
        if (attributes.getAttribute(value, valueKey(attributes, *parameter).str()))
            assignParameterValue(*parameter, value, true);
        else
            parameter->setValue(parameter->getDefault(), true);
    }
    return loadChildStates(storage, false);
}

bool UniversalComponent::save(const Storage& storage) const {
    const ObjectRef<ComponentFilter> filter = findFilter(storage);
    auto* self = static_cast<IScriptable*>(const_cast<UniversalComponent*>(this));
    if (filter && !filter->acceptSave(ComponentFilter::kComponent, MutableCString(getName()).str(), self))
        return true;
    Attributes& attributes = storage.getAttributes();
    if (isMutable() && !getClassUID().isNull()) {
        char text[UID::kTextLength + 1];
        getClassUID().format(text, sizeof text);
        Attributes::setStringValue(attributes, kClassIdKey, text);
    }
    for (std::int32_t i = 0; i < parameterCount(); i++) {
        IParameter* parameter = parameterAt(i);
        if (!parameter || !parameter->hasFlag(IParameter::kStorable)) continue;
        if (filter && !filter->acceptSave(ComponentFilter::kParameter, parameter->getName().str(), parameter))
            continue;
        Variant value = parameter->getValue();
        if (parameter->hasFlag(IParameter::kSelectByValue))
            if (auto list = adoptRef(tz::queryInterface<IListParameter>(parameter)))
                value = list->getSelectedValue();
        attributes.setAttribute(valueKey(attributes, *parameter).str(), value,
                                value.isString() ? IAttributes::kCopy : 0);
    }
    return saveChildStates(storage);
}

} // namespace tz
