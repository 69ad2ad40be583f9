/*
 * Turns the attributes of model elements into typed fields and back, and keeps the tree those
 * elements form. ElementClassTable picks the class for a tag name, the new element's read parses
 * its attributes through the helpers for text, numbers and flag words, and appendChild hands it to
 * its parent, which owns it. An attribute that is missing or unreadable mostly leaves a numeric
 * field at its earlier value, so the readers report success apart from the value. Elements point
 * back to their parent and to their class row, so both must stay in place while the element lives.
 */
#include "zadavu/model/ModelElement.h"

#include "platform/base/Hex.h"
#include "platform/text/Utf.h"
#include "zadavu/model/ComponentModel.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tz {

// ---- attribute lists --------------------------------------------------------------------------------

model::AttributeList::AttributeList(std::initializer_list<std::pair<std::string, std::string>> entries) {
    // Goes through set, so a name given twice keeps its first position and takes the last value.
    for (const auto& entry : entries)
        set(entry.first, entry.second);
}

// A missing attribute and one with an empty value both give an empty view; has tells them apart.
// The view points into the stored string, so it must not be kept across a later set of the same
// name.
std::string_view model::AttributeList::get(std::string_view name) const {
    for (const auto& entry : list)
        if (entry.first == name) return entry.second;
    return {};
}

void model::AttributeList::set(std::string_view name, std::string_view value) {
    for (auto& entry : list)
        if (entry.first == name) {
            entry.second.assign(value);
            return;
        }
    list.emplace_back(std::string(name), std::string(value));
}

bool model::AttributeList::has(std::string_view name) const {
    for (const auto& entry : list)
        if (entry.first == name) return true;
    return false;
}

// ---- texts and numbers ------------------------------------------------------------------------------

std::string ModelText::cut(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, textcodec::utf8CutLength(text, maxBytes)));
}

namespace {

// The blanks a C number reading skips, in the "C" locale.
bool isCBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isCBlank(text[start]))
        ++start;
    return text.substr(start);
}

/** The text after "#" as a hexadecimal integer: blanks, a sign and "0x" may lead; digits past 64 bits
    hold the largest value; no digits give 0. */
double readHex(std::string_view text) {
    // For example "-0x1F" loses its sign and prefix here, reads 1 and F as 31, and returns -31.
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // The prefix is dropped only when a hexadecimal digit follows. In "0xg" it stays, so the 0 is
    // read, the x ends the number and the result is 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        hexDigitValue(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        // Tested before the shift, which would push the top four bits out. A value above this
        // bound already uses them, so a seventeenth significant digit lands here, and the maximum
        // then holds for the digits after it.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            value = std::numeric_limits<std::uint64_t>::max();
            continue;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    // A double holds 53 significant bits, so larger values are rounded to the nearest one it can
    // represent.
    const double number = static_cast<double>(value);
    return negative ? -number : number;
}

/** A decimal number at the start of text (blanks before it skipped, anything after it ignored); false
    when there is none or it is not finite. */
bool readDecimal(std::string_view text, double& value) {
    text = skipBlanks(text);
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand. Without
    // the check after it, "+-5" would be read as -5.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return false; // one sign only
    }
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // std::from_chars also understands "inf" and "nan", which come back without an error; the
    // finite test turns them away.
    if (result.ec != std::errc() || !std::isfinite(number)) return false;
    // Written only on success, so a caller's value survives unreadable text.
    value = number;
    return true;
}

/** A number attribute: "#" and hexadecimal always counts; otherwise a readable decimal number. */
bool readNumber(const model::AttributeAccessor& attributes, const char* name, double& value) {
    const std::string_view text = attributes.get(name);
    // The "#" must be the very first character, as a blank before it sends the text to the decimal
    // reader, which fails on it. "#10" gives 16, "#" alone gives 0 and still counts as given, and
    // "0x10" without "#" gives 0 because the decimal reader stops at the x.
    if (!text.empty() && text[0] == '#') {
        value = readHex(text.substr(1));
        return true;
    }
    return readDecimal(text, value);
}

/** A decimal 64-bit integer (blanks and a sign may lead), kept in 32 bits; false when unreadable. */
bool readInteger(std::string_view text, std::int32_t& value) {
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Rejects a second sign and text without digits. After this test the parse below has at least
    // one digit, so overflow is the one error it can report.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The negative side reaches one further than the positive side, to 2^63 against 2^63 - 1.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    // Beyond 64 bits the value holds the nearest end of the range.
    if (result.ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
    // Negating in unsigned arithmetic is defined for 2^63 too, where negating a signed value would
    // overflow.
    const std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
    // "4294967298" is 2^32 + 2 and becomes 2. Text beyond 64 bits was first held to 2^63 - 1,
    // whose low half is all ones, so it becomes -1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); // the low 32 bits
    return true;
}

/** A whole number of 32 bits from a number attribute, truncated toward zero and held to the range. */
std::int32_t truncateToInt32(double value) {
    // The bounds are tested before the cast because converting a double outside the target range
    // is undefined. The callers pass finite numbers, since readNumber yields no others. Inside the
    // range, 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

/** "%lf": six decimals, "." whatever the locale. */
std::string formatDouble(double value) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, so the buffer is big enough.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

std::string formatInt(std::int64_t value) {
    // The longest 64-bit value, the smallest negative one, takes 20 characters, so the conversion
    // cannot run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// A missing attribute gives an empty string, so text fields are overwritten on every read, unlike
// most numeric ones.
std::string readText(const model::AttributeAccessor& attributes, const char* name, std::size_t size) {
    return ModelText::cut(attributes.get(name), size);
}

// The order here is the order in which writeFlagWords puts the words out. kParamTagGiven has no
// word, so it is neither read from nor written to the "flags" attribute.
constexpr ModelFlagWord kParamFlagWords[] = {{"bipolar", kParamBipolar}, {"storable", kParamStorable},
                                             {"private", kParamPrivate}, {"linkable", kParamLinkable},
                                             {"mutable", kParamMutable}, {"readonly", kParamReadOnly},
                                             {"user1", kParamUser1},     {"user2", kParamUser2}};

constexpr ModelFlagWord kComponentFlagWords[] = {{"public", kComponentPublic},
                                                 {"mutable", kComponentMutable},
                                                 {"private-params", kComponentPrivateParams}};

// A word's position is its type number, for readParamType as well as writeParamType. Moving a word
// changes the meaning of stored types and must be matched in the type constants.
constexpr const char* kTypeWords[] = {"toggle", "int", "list", "float", "string", "alias", "color"};

} // namespace

std::span<const ModelFlagWord> getParamFlagWords() { return kParamFlagWords; }
std::span<const ModelFlagWord> getComponentFlagWords() { return kComponentFlagWords; }

std::uint32_t readFlagWords(std::string_view text, std::span<const ModelFlagWord> words) {
    std::uint32_t flags = 0;
    for (const ModelFlagWord& entry : words) {
        // Only the first occurrence counts, and only as a whole word between blanks or the text's ends.
        const std::string_view word = entry.word;
        // In "nonbipolar bipolar" the search stops at the match inside the first word, which has
        // no blank before it, so the flag stays unset although the whole word follows.
        const std::size_t at = text.find(word);
        if (at == std::string_view::npos) continue;
        const std::size_t end = at + word.size();
        const bool starts = at == 0 || text[at - 1] == ' ';
        const bool ends = end == text.size() || text[end] == ' ';
        if (starts && ends) flags |= entry.bits;
    }
    return flags;
}

std::string writeFlagWords(std::uint32_t flags, std::span<const ModelFlagWord> words) {
    std::string text;
    for (const ModelFlagWord& entry : words) {
        // An entry that stands for several bits is written only when they are all set.
        if ((flags & entry.bits) != entry.bits) continue;
        if (!text.empty()) text += ' ';
        text += entry.word;
    }
    return text;
}

// An unknown or missing word reads as toggle, so callers cannot tell it from an explicit "toggle".
std::int32_t readParamType(std::string_view word) {
    for (std::int32_t type = 0; type < static_cast<std::int32_t>(std::size(kTypeWords)); ++type)
        if (word == kTypeWords[type]) return type;
    return kModelToggle;
}

std::string_view writeParamType(std::int32_t type) {
    // A number without a word gives an empty text, which readParamType would turn back into
    // toggle.
    if (type < 0 || type >= static_cast<std::int32_t>(std::size(kTypeWords))) return {};
    return kTypeWords[type];
}

// ---- the element-class table ------------------------------------------------------------------------

namespace {

// Row is the element class's position in the table below. The two must agree, or the element would
// carry another row's tag.
template <class Element, std::size_t Row>
std::unique_ptr<ModelElement> makeElement();

// Used for names that have no row. The factory refers to the object being defined, which works
// because it runs only later, when an element is created.
const ElementClass kDefaultClass{"", [] { return std::make_unique<ModelElement>(kDefaultClass); }};

} // namespace

// Elements store the address of their row, which is why the table is a static that is neither
// copied nor rebuilt. A row inserted in the middle shifts the numbers of those after it, and their
// factories must be changed to match.
std::span<const ElementClass> ElementClassTable::entries() {
    // Built on first use, in this order; each factory hands its element its own row.
    static const ElementClass table[] = {
        {ModelTag::kParam, [] { return makeElement<ParamElement, 0>(); }},
        {ModelTag::kRange, [] { return makeElement<RangeElement, 1>(); }},
        {ModelTag::kData, [] { return makeElement<DataElement, 2>(); }},
        {ModelTag::kString, [] { return makeElement<StringElement, 3>(); }},
        {ModelTag::kStringList, [] { return makeElement<ModelElement, 4>(); }},
        {ModelTag::kParamList, [] { return makeElement<ParamListElement, 5>(); }},
        {ModelTag::kTemplate, [] { return makeElement<TemplateElement, 6>(); }},
        {ModelTag::kComponent, [] { return makeElement<ComponentElement, 7>(); }},
        {ModelTag::kDefinitions, [] { return makeElement<ModelElement, 8>(); }},
        {ModelTag::kParameters, [] { return makeElement<ModelElement, 9>(); }},
        {ModelTag::kTemplates, [] { return makeElement<ModelElement, 10>(); }},
        {ModelTag::kInclude, [] { return makeElement<IncludeElement, 11>(); }},
        {ModelTag::kFallback, [] { return makeElement<ModelElement, 12>(); }},
        {ModelTag::kForeach, [] { return makeElement<ForeachElement, 13>(); }},
        {ModelTag::kForeachParam, [] { return makeElement<ForeachParamElement, 14>(); }},
    };
    return table;
}

namespace {
template <class Element, std::size_t Row>
std::unique_ptr<ModelElement> makeElement() {
    return std::make_unique<Element>(ElementClassTable::entries()[Row]);
}
} // namespace

// Names are compared exactly, including case. An unknown name gets the default class rather than a
// failure, so create yields an element for any tag and the reader can append it unchecked.
const ElementClass& ElementClassTable::find(std::string_view name) {
    for (const ElementClass& entry : entries())
        if (name == entry.name) return entry;
    return kDefaultClass;
}

std::unique_ptr<ModelElement> ElementClassTable::create(std::string_view name) { return find(name).create(); }

// ---- ModelElement -----------------------------------------------------------------------------------

ModelElement::ModelElement(const ElementClass& elementClass) : elementClass(&elementClass) {}

ModelElement::~ModelElement() {
    // Children go before their parent, deepest first; the parser's depth limit bounds the recursion.
    children.clear();
}

// An element without a parent is its own root.
const ModelElement& ModelElement::getRoot() const {
    const ModelElement* element = this;
    while (element->parent)
        element = element->parent;
    return *element;
}

// Null while the element's topmost ancestor is not a document, for example before the element has
// been appended to one.
const ModelDocument* ModelElement::getDocument() const { return getRoot().as<ModelDocument>(); }

// Overrides have to reach this method, directly or through readTemplate, or the element keeps no
// id and lookups cannot find it.
void ModelElement::read(const model::AttributeAccessor& attributes) {
    id = readText(attributes, "id", ModelText::kName);
}

void ModelElement::write(model::AttributeAccessor& attributes) const { attributes.set("id", id); }

ModelElement* ModelElement::getChild(std::size_t index) const {
    // The null for an index outside lets ComponentModel::load ask for the first child of an
    // include that has none.
    return index < children.size() ? children[index].get() : nullptr;
}

// Takes ownership; the child must not be null. The returned reference stays valid as more children
// are added, because the vector moves the owning pointers and not the elements.
ModelElement& ModelElement::appendChild(std::unique_ptr<ModelElement> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return *children.back();
}

void ModelElement::moveChildrenFrom(ModelElement& other) {
    // Moving an element's children to itself would append to the vector while looping over it, and
    // the clear at the end would then delete them.
    if (&other == this) return;
    // Reserving first means that running out of memory happens before the first child has moved,
    // and not with the children split between two parents.
    children.reserve(children.size() + other.children.size());
    for (auto& child : other.children) {
        child->parent = this;
        children.push_back(std::move(child));
    }
    // The vector still holds the emptied pointers here; code that walks the children dereferences
    // them without a test, so they must go.
    other.children.clear();
}

// Searches direct children and returns the first match. Null is possible only when create is
// false.
ModelElement* ModelElement::findChild(std::string_view tagName, bool create) {
    for (const auto& child : children)
        if (child->hasTag(tagName)) return child.get();
    if (!create) return nullptr;
    return &appendChild(ElementClassTable::create(tagName));
}

const ModelElement* ModelElement::findChild(std::string_view tagName) const {
    for (const auto& child : children)
        if (child->hasTag(tagName)) return child.get();
    return nullptr;
}

// Counts siblings of any tag, and searches from the front, so the cost grows with the position.
// ParamElement::getTag builds on this number.
std::int32_t ModelElement::getIndexInParent() const {
    if (!parent) return -1;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return static_cast<std::int32_t>(i);
    return -1;
}

// ---- RangeElement and ParamElement ------------------------------------------------------------------

RangeElement::RangeElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

// A number that is missing or unreadable leaves both its field and its bit in given alone, so
// given tells a stated value from a default. Bits are added here and not cleared.
void RangeElement::readRange(const model::AttributeAccessor& attributes) {
    double value = 0;
    if (readNumber(attributes, "min", value)) {
        min = value;
        given |= kMinGiven;
    }
    if (readNumber(attributes, "max", value)) {
        max = value;
        given |= kMaxGiven;
    }
    if (readNumber(attributes, "mid", value)) {
        mid = value;
        given |= kMidGiven;
    }
    if (readNumber(attributes, "def", value)) {
        def = value;
        given |= kDefGiven;
    } else {
        // Relies on min having been read above. With min="-12" and no def, def becomes -12 while
        // kDefGiven stays unset.
        def = min;
    }
    if (readNumber(attributes, "steps", value)) {
        // Goes through a double first, so "2.7" gives 2 and "#10" gives 16.
        steps = truncateToInt32(value);
        given |= kStepsGiven;
    }
    units = readText(attributes, "units", ModelText::kName);
    curve = readText(attributes, "curve", ModelText::kName);
}

// Writes the numbers whether or not they were given, so reading the result back sets their bits in
// given. Six decimals are kept, so 0.0000001 is written as 0.000000.
void RangeElement::writeRange(model::AttributeAccessor& attributes) const {
    attributes.set("min", formatDouble(min));
    attributes.set("max", formatDouble(max));
    attributes.set("mid", formatDouble(mid));
    attributes.set("def", formatDouble(def));
    attributes.set("steps", formatInt(steps));
    attributes.set("units", units);
    attributes.set("curve", curve);
}

void RangeElement::read(const model::AttributeAccessor& attributes) {
    ModelElement::read(attributes);
    readRange(attributes);
}

void RangeElement::write(model::AttributeAccessor& attributes) const {
    writeRange(attributes);
    ModelElement::write(attributes);
}

ParamElement::ParamElement(const ElementClass& elementClass) : RangeElement(elementClass) {}

void ParamElement::read(const model::AttributeAccessor& attributes) {
    title = readText(attributes, "name", ModelText::kName);
    shortTitle = readText(attributes, "short", ModelText::kShort);
    type = readParamType(attributes.get("type"));
    range = readText(attributes, "range", ModelText::kShort);
    className = readText(attributes, "classname", ModelText::kName);
    // Calls the two steps of RangeElement::read itself, the id and then the range.
    ModelElement::read(attributes);
    readRange(attributes);
    // This assigns the whole word, so it has to come before kParamTagGiven is added below, or that
    // bit would be lost.
    flags = readFlagWords(attributes.get("flags"), getParamFlagWords());
    std::int32_t value = 0;
    if (readInteger(attributes.get("tag"), value)) {
        tag = value;
        flags |= kParamTagGiven;
    }
    // Runs after the range is read, so a def taken over from min is rounded as well. Rounding goes
    // down, not toward zero: -1.5 becomes -2. mid is left as it was read.
    if (type == kModelInt) {
        min = std::floor(min);
        max = std::floor(max);
        def = std::floor(def);
    }
}

void ParamElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("name", title);
    attributes.set("type", writeParamType(type));
    attributes.set("flags", writeFlagWords(flags, getParamFlagWords()));
    attributes.set("range", range);
    attributes.set("classname", className);
    writeRange(attributes);
    ModelElement::write(attributes);
}

std::int32_t ParamElement::getTag() const {
    // The flag decides, not the value, so an explicit tag of 0 or -1 is honoured too.
    if (flags & kParamTagGiven) return tag;
    const ModelElement* list = getParent();
    if (list && list->hasTag(ModelTag::kParamList)) {
        const ParamListElement* paramList = list->as<ParamListElement>();
        // The position counts the list's other children as well. The third child of a list with
        // starttag 100 gets 2 + 100 = 102, and inserting an element before it moves its tag to
        // 103.
        const std::int64_t position = getIndexInParent();
        const std::int64_t start = paramList ? paramList->startTag : 0;
        // Added in 64 bits and then cut to the low 32, so a start tag near the upper limit wraps
        // to negative values without signed overflow.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(position + start));
    }
    // Outside a parameter list there is no position to derive a tag from.
    return -1;
}

// ---- the other element classes ----------------------------------------------------------------------

DataElement::DataElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

// The element's content does not come from an attribute; ModelReader appends it from the character
// data that follows the start tag.
void DataElement::read(const model::AttributeAccessor& attributes) {
    type = readText(attributes, "type", ModelText::kShort);
    ModelElement::read(attributes);
}

void DataElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("type", type);
    ModelElement::write(attributes);
}

StringElement::StringElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

void StringElement::read(const model::AttributeAccessor& attributes) {
    text = readText(attributes, "text", ModelText::kString);
    ModelElement::read(attributes);
}

void StringElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("text", text);
    ModelElement::write(attributes);
}

ParamListElement::ParamListElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

void ParamListElement::read(const model::AttributeAccessor& attributes) {
    inherit = readText(attributes, "inherit", ModelText::kName);
    mixin = readText(attributes, "mixin", ModelText::kName);
    std::int32_t value = 0;
    // An unreadable start tag leaves the earlier value in place, and getTag adds it to the
    // positions of the list's parameters.
    if (readInteger(attributes.get("starttag"), value)) startTag = value;
    ModelElement::read(attributes);
}

void ParamListElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("inherit", inherit);
    attributes.set("mixin", mixin);
    attributes.set("starttag", formatInt(startTag));
    ModelElement::write(attributes);
}

TemplateElement::TemplateElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

// Shared by templates and components. It finishes with ModelElement::read, so a caller must not
// read the id again.
void TemplateElement::readTemplate(const model::AttributeAccessor& attributes) {
    inherit = readText(attributes, "inherit", ModelText::kName);
    paramList = readText(attributes, "paramlist", ModelText::kName);
    className = readText(attributes, "classname", ModelText::kName);
    classFallback = readText(attributes, "classfallback", ModelText::kName);
    classData = readText(attributes, "classdata", ModelText::kName);
    flags = readFlagWords(attributes.get("flags"), getComponentFlagWords());
    std::int32_t value = 0;
    if (readInteger(attributes.get("storagetag"), value)) storageTag = value;
    ModelElement::read(attributes);
}

void TemplateElement::writeTemplate(model::AttributeAccessor& attributes) const {
    attributes.set("inherit", inherit);
    attributes.set("paramlist", paramList);
    attributes.set("classname", className);
    attributes.set("classfallback", classFallback);
    attributes.set("classdata", classData);
    attributes.set("flags", writeFlagWords(flags, getComponentFlagWords()));
    // Zero is left out, so a written document does not distinguish a storage tag of 0 from none.
    if (storageTag != 0) attributes.set("storagetag", formatInt(storageTag));
    ModelElement::write(attributes);
}

void TemplateElement::read(const model::AttributeAccessor& attributes) { readTemplate(attributes); }

void TemplateElement::write(model::AttributeAccessor& attributes) const { writeTemplate(attributes); }

ComponentElement::ComponentElement(const ElementClass& elementClass) : TemplateElement(elementClass) {}

// The attribute called "name" fills title, as it does for parameters; "template" holds the id that
// collectComponentParams looks up when the component's own list gives nothing.
void ComponentElement::read(const model::AttributeAccessor& attributes) {
    templateName = readText(attributes, "template", ModelText::kName);
    title = readText(attributes, "name", ModelText::kName);
    group = readText(attributes, "group", ModelText::kName);
    condition = readText(attributes, "condition", ModelText::kName);
    readTemplate(attributes);
}

void ComponentElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("template", templateName);
    attributes.set("name", title);
    attributes.set("group", group);
    attributes.set("condition", condition);
    writeTemplate(attributes);
}

IncludeElement::IncludeElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

void IncludeElement::read(const model::AttributeAccessor& attributes) {
    // Kept as written in the document. It is resolved against the document's folder during
    // loading, where an empty href counts as a failed include.
    href = readText(attributes, "href", ModelText::kHref);
    ModelElement::read(attributes);
}

void IncludeElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("href", href);
    ModelElement::write(attributes);
}

ForeachElement::ForeachElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

void ForeachElement::read(const model::AttributeAccessor& attributes) {
    double value = 0;
    // Unlike a range, a missing or unreadable bound is reset to 0 here instead of keeping its
    // earlier value.
    min = readNumber(attributes, "min", value) ? truncateToInt32(value) : 0;
    max = readNumber(attributes, "max", value) ? truncateToInt32(value) : 0;
    ModelElement::read(attributes);
}

void ForeachElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("min", formatInt(min));
    attributes.set("max", formatInt(max));
    ModelElement::write(attributes);
}

ForeachParamElement::ForeachParamElement(const ElementClass& elementClass) : ModelElement(elementClass) {}

void ForeachParamElement::read(const model::AttributeAccessor& attributes) {
    component = readText(attributes, "component", ModelText::kName);
    nameVariable = readText(attributes, "name", ModelText::kName);
    // Uses the parameter flag words, not the component ones, so "public" has no effect here.
    flags = readFlagWords(attributes.get("flags"), getParamFlagWords());
    ModelElement::read(attributes);
}

void ForeachParamElement::write(model::AttributeAccessor& attributes) const {
    attributes.set("component", component);
    attributes.set("name", nameVariable);
    attributes.set("flags", writeFlagWords(flags, getParamFlagWords()));
    ModelElement::write(attributes);
}

} // namespace tz
