// Costs of one host-sized document (about 109,000 values in 27,000 nested lists, six levels, some lists in
// queues): memory, allocations, build, destroy, clone and every archive format, each measured in the same
// run, interleaved, beside a reference of the same data (nlohmann's ordered_json, a plain XML writer,
// expat's bare parse), each side in a process of its own (BenchSupport.h says how). Prints a table of
// medians, spreads and ratios at the end.
//
//   document_bench [--reps N] [--seed N] [--only KEY,...] [--raw] [--wall] [--default-heap]
//     --reps: measured rounds (21); --seed: another document of the same shape; --only: rows by key (--list
//     names them); --raw: every round's figures; --wall: wall time instead of the thread's CPU time;
//     --default-heap: glibc's starting trimming and mapping thresholds instead of a heap that is kept.
//   document_bench --sample                 a small document from both XML writers and as JSON
//   document_bench --profile KEY[:anchor]   one measured run of one side, for a profiler; under
//     valgrind --tool=callgrind --collect-atstart=no only the measured part is collected.
#include "bench/BenchSupport.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Switches callgrind's collection over on each use, so uses must come in pairs, as Probe's start
// and stop make them. With --collect-atstart=no the first switches collection on and the second
// off again. Outside valgrind the request has no effect.
#define DOCUMENT_BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
// Without the valgrind header this is still a statement, so the "if (profiling)" lines that use it
// compile unchanged.
#define DOCUMENT_BENCH_TOGGLE_COLLECT() ((void)0)
#endif

// ---- counting allocations ------------------------------------------------------------------------------
// The program replaces malloc, calloc and realloc with counting forwards to glibc's allocator, so every
// allocation is seen: operator new, the text library's own blocks, std::string. The counter is a plain
// integer: the measured code runs on the main thread, and the count is only read there.

extern "C" {
// The names glibc exports for its own allocator. The replacements below must call these: a call to
// malloc from inside malloc would come back to the replacement and never end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
// Initialized as a constant, so it is ready for allocations made before main and by other static
// constructors. It is not set back to zero anywhere: a Probe takes the difference of two readings.
std::int64_t allocationCount = 0;
}

// Counts the request before it is forwarded, so a request that fails is counted too. Nothing in
// here may allocate, or it would call itself.
extern "C" void* malloc(std::size_t size) {
    ++allocationCount;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    ++allocationCount;
    return __libc_calloc(count, size);
}

// With a null block realloc acts as malloc, so that case counts as one allocation. A container
// that grows through operator new is counted in malloc instead, once for each new block.
extern "C" void* realloc(void* block, std::size_t size) {
    if (!block) ++allocationCount; // growing a block in place or by moving is not a new allocation
    return __libc_realloc(block, size);
}

// Blocks come from glibc's allocator and must go back to it. Frees are not counted.
extern "C" void free(void* block) { __libc_free(block); }

namespace tz {
namespace {

using ordered_json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

/** Bytes in use on the heap, small blocks and mapped ones. */
std::int64_t heapInUse() {
    // uordblks covers blocks carved from the arenas and hblkhd those mapped on their own. Above
    // the mapping threshold a block shows up only in the second, so leaving it out would lose
    // large buffers from the memory figures.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// ---- the document, as plain data -------------------------------------------------------------------------

struct Leaf {
    // Tells which one of integer, number and text holds the value; the other two keep their
    // defaults. The code that fills the tree, the JSON and the XML switches on it, so a new kind
    // needs a case in all three.
    enum Kind : std::uint8_t { kInt, kDouble, kText };
    std::string name;
    Kind kind = kInt;
    std::int64_t integer = 0;
    double number = 0;
    std::string text; // UTF-8
};

// makeNode fills either children or items, never both. The attribute tree, the JSON and the plain
// XML are all written in the same order: leaves, then children, then items. The comparison of JSON
// texts depends on this, as ordered_json compares keys in order.
struct Node {
    std::string name; // the key in the parent; empty for a queue item
    std::vector<Leaf> leaves;
    std::vector<Node> children; // keyed lists
    std::string queueName;      // the name the items are queued under
    std::vector<Node> items;    // queued lists
};

/** splitmix64: the same numbers on every platform and library. */
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        // The state only moves on by a fixed step; the mixing below works on a copy and does not
        // feed back. The arithmetic is unsigned, so overflow wraps by definition and the sequence
        // is the same everywhere.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /** lo..hi, both included. */
    int range(int lo, int hi) {
        // Needs lo <= hi, and a span that fits an int. For range(-100000, 1000000) the span is
        // 1,100,001, the remainder is 0 to 1,100,000, and adding lo gives both ends. With hi one
        // below lo the divisor would be zero.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True for the draws 0 to percent - 1: chance(12) holds for 0 to 11. It uses up one number
    // whatever the answer, which keeps the later draws in step.
    bool chance(int percent) { return range(0, 99) < percent; }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power
    // -53. The result is at least 0 and always below 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state;
};

constexpr std::uint64_t kSeed = 9; // 27,040 lists, 109,175 values
constexpr int kDepth = 6;          // the root is level 1
// A list takes its leaf names as a run of neighbours from here, wrapping at the end. The 48 words
// are distinct and a list has at most 8 leaves, so no name comes twice in one list; a duplicate
// would replace a value and make the counts disagree. Child keys end in a digit and the queue is
// called "items", so these do not collide either.
constexpr const char* kWords[] = {"name",    "volume",   "pan",   "mute",   "solo",  "color",    "gain",
                                  "index",   "type",     "id",    "label",  "value", "minimum",  "maximum",
                                  "default", "unit",     "mode",  "state",  "flags", "position", "length",
                                  "offset",  "channel",  "bus",   "send",   "level", "peak",     "meter",
                                  "format",  "rate",     "width", "height", "left",  "top",      "visible",
                                  "enabled", "selected", "tag",   "group",  "order", "title",    "version",
                                  "target",  "source",   "path",  "key",    "style", "scale"};
constexpr int kWordCount = static_cast<int>(std::size(kWords));
/** Names of keyed children, by the level of their parent. */
constexpr const char* kChildPrefix[] = {"", "section", "group", "track", "slot", "param"};

// Makes one text of 5 to 40 characters. The length counts characters, not bytes, as the entries of
// kOther take two or three bytes each. Whether a text may hold non-ASCII or markup characters is
// drawn once per text, so most texts stay plain ASCII.
std::string makeText(Random& random) {
    static constexpr char kAscii[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.,";
    static constexpr const char* kOther[] = {"\xC3\xA9", "\xC3\xBC",     "\xC3\x9F",
                                             "\xCE\xA9", "\xE9\x9F\xB3", "\xE2\x82\xAC"}; // é ü ß Ω 音 €
    static constexpr const char* kMarkup[] = {"&", "<", ">", "\"", "'"};
    const int length = random.range(5, 40);
    const bool nonAscii = random.chance(12);
    const bool markup = random.chance(3);
    std::string text;
    text += kAscii[random.range(0, 51)]; // a letter first: never reads as a number
    // Starts at 1 because the first letter is already there. The highest index into kAscii is its
    // size minus 2, since sizeof also counts the terminating zero: 67 characters, size 68, indexes
    // 0 to 66. A text with both flags tries the non-ASCII draw first and markup only when that
    // fails.
    for (int i = 1; i < length; ++i) {
        if (nonAscii && random.chance(20))
            text += kOther[random.range(0, 5)];
        else if (markup && random.chance(10))
            text += kMarkup[random.range(0, 4)];
        else
            text += kAscii[random.range(0, static_cast<int>(sizeof(kAscii)) - 2)];
    }
    return text;
}

// Draws the kind from 100: 0 to 39 is a text, 40 to 74 an integer and 75 to 99 a double, so about
// 40, 35 and 25 percent of the values.
Leaf makeLeaf(Random& random, const char* name) {
    Leaf leaf;
    leaf.name = name;
    const int kind = random.range(0, 99);
    if (kind < 40) {
        leaf.kind = Leaf::kText;
        leaf.text = makeText(random);
    } else if (kind < 75) {
        leaf.kind = Leaf::kInt;
        const int size = random.range(0, 9);
        // Half of the integers are small, three in ten are of middle size and two in ten are wide.
        // The shift follows the cast to a signed type, so the sign is kept and the wide ones lie
        // between -2^43 and 2^43 - 1. The mix makes the formats use several integer widths.
        leaf.integer = size < 5   ? random.range(0, 127)
                       : size < 8 ? random.range(-100000, 1000000)
                                  : static_cast<std::int64_t>(random.next()) >> 20;
    } else {
        leaf.kind = Leaf::kDouble;
        // Eighths are exact in binary and short in decimal, such as 13 / 8 = 1.625, and lie
        // between -100 and 100. The others lie between -1000 and 1000 and mostly need many digits,
        // which is the costly case for writing and parsing numbers.
        leaf.number = random.chance(40) ? random.range(-800, 800) / 8.0 : random.unit() * 2000.0 - 1000.0;
    }
    return leaf;
}

int childCount(Random& random, int level) {
    // These counts set the size of the document. On average they give 1 + 8 + 80 + 800 + 6,400 +
    // 19,840 lists, about 27,100, and the default seed comes to 27,040. Level 6 never asks,
    // because makeNode returns before it gets here.
    switch (level) {
    case 1:
        return 8;
    case 2:
        return 10;
    case 3:
        return random.range(8, 12);
    case 4:
        return random.range(6, 10);
    case 5:
        return random.range(1, 5) + (random.chance(10) ? 1 : 0);
    default:
        return 0;
    }
}

// Builds a list and everything below it, depth first. Each draw comes from the one shared Random,
// so adding, removing or moving a draw changes all that follows: the same seed would then give
// another document, and the totals noted beside kSeed would no longer hold.
Node makeNode(Random& random, int level, std::string name) {
    Node node;
    node.name = std::move(name);
    const int leaves = random.range(1, 7) + (random.chance(3) ? 1 : 0);
    const int first = random.range(0, kWordCount - 1);
    for (int i = 0; i < leaves; ++i)
        node.leaves.push_back(makeLeaf(random, kWords[(first + i) % kWordCount]));
    // Lists of the last level hold only leaves. Returning before the draws below also ends the
    // recursion.
    if (level == kDepth) return node;
    const int children = childCount(random, level);
    // Only levels 3 and 5 draw here, because && skips the draw on other levels. About one in five
    // lists of level 3 and half of those of level 5 keep their children in a queue.
    const bool queued = (level == 3 && random.chance(20)) || (level == 5 && random.chance(50));
    if (queued) {
        node.queueName = "items";
        for (int i = 0; i < children; ++i)
            node.items.push_back(makeNode(random, level + 1, std::string()));
    } else {
        for (int i = 0; i < children; ++i)
            node.children.push_back(makeNode(random, level + 1, kChildPrefix[level] + std::to_string(i)));
    }
    return node;
}

// Filled in two ways: measureShape counts the plain model, countTree an attribute tree. Comparing
// lists and leaves of the two shows whether a tree is complete. countTree leaves the text counts
// and the depth at zero, so only the model's Shape has those.
struct Shape {
    std::int64_t lists = 0;
    std::int64_t leaves = 0;
    std::int64_t queuedLists = 0;
    std::int64_t texts = 0;
    std::int64_t nonAsciiTexts = 0;
    int depth = 0;
};

void measureShape(const Node& node, int level, bool queued, Shape& shape) {
    ++shape.lists;
    shape.queuedLists += queued ? 1 : 0;
    shape.depth = std::max(shape.depth, level);
    shape.leaves += static_cast<std::int64_t>(node.leaves.size());
    for (const Leaf& leaf : node.leaves) {
        if (leaf.kind != Leaf::kText) continue;
        ++shape.texts;
        // In UTF-8 each byte of a non-ASCII character has its top bit set, so one such byte is
        // enough to tell.
        if (std::any_of(leaf.text.begin(), leaf.text.end(), [](char c) { return (c & 0x80) != 0; }))
            ++shape.nonAsciiTexts;
    }
    for (const Node& child : node.children)
        measureShape(child, level + 1, false, shape);
    for (const Node& item : node.items)
        measureShape(item, level + 1, true, shape);
}

// ---- the document as an attribute tree -------------------------------------------------------------------

void fill(Attributes& list, const Node& node);

// Gives back a new tree with one reference that the caller owns. Callers adopt it into an
// ObjectRef, release it, or pass it on with kAdopt.
Attributes* newList(const Node& node) {
    auto* list = new Attributes;
    fill(*list, node);
    return list;
}

void fill(Attributes& list, const Node& node) {
    // The leaves go in first, then the keyed lists, then the queue, which fixes the order of the
    // keys in each format written from this tree.
    for (const Leaf& leaf : node.leaves) {
        switch (leaf.kind) {
        case Leaf::kInt:
            list.setAttribute(leaf.name.c_str(), Variant(leaf.integer));
            break;
        case Leaf::kDouble:
            list.setAttribute(leaf.name.c_str(), Variant(leaf.number));
            break;
        case Leaf::kText:
            list.setAttribute(leaf.name.c_str(), Variant(String::fromUTF8(leaf.text)));
            break;
        }
    }
    for (const Node& child : node.children) {
        // The child is complete, with all its descendants, before it is put into its parent.
        // kAdopt hands over the reference that newList made, so nothing is released here; without
        // it that reference would be left over and the child would outlive the tree.
        Variant holder;
        holder.setObject(newList(child));
        list.setAttribute(child.name.c_str(), holder, IAttributes::kAdopt);
    }
    // Each call adds one more list under the same name. A node without items makes no call and so
    // gets no queue, just as jsonOf and the plain XML writer leave out an empty one.
    for (const Node& item : node.items) {
        Variant holder;
        holder.setObject(newList(item));
        list.queueAttribute(node.queueName.c_str(), holder, IAttributes::kAdopt);
    }
}

/** Values and lists of a tree as read back: nested lists, queues of entries or of lists. */
void countTree(const Attributes& list, Shape& shape) {
    ++shape.lists;
    for (std::int32_t i = 0, n = list.countAttributes(); i < n; ++i) {
        const Variant& value = list.valueAt(i);
        // A value that is not an object is a leaf, whatever its type. Objects are either a nested
        // list or a queue; an object of another class is passed over and adds to neither count.
        if (!value.isObject()) {
            ++shape.leaves;
            continue;
        }
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) continue;
        if (object->canCast<Attributes>()) {
            countTree(static_cast<const Attributes&>(*object), shape);
        } else if (object->canCast<AttributeQueue>()) {
            const auto& queue = static_cast<const AttributeQueue&>(*object);
            for (std::int32_t j = 0; j < queue.count(); ++j) {
                Object* item = queue.at(j);
                // A queue entry can be a list itself or an Attribute that wraps a value. The
                // wrapper is opened first: when it holds a list, item becomes that list and is
                // counted below; when it holds a plain value, item becomes null, a leaf is counted
                // and the test for a list is skipped.
                if (item && item->canCast<Attribute>()) {
                    const Variant& held = static_cast<Attribute*>(item)->getValue();
                    item = held.isObject() ? Object::castFrom(held.asUnknown()) : nullptr;
                    if (!item) ++shape.leaves;
                }
                if (item && item->canCast<Attributes>()) {
                    ++shape.queuedLists;
                    countTree(static_cast<const Attributes&>(*item), shape);
                }
            }
        }
    }
}

// ---- the document as ordered_json ------------------------------------------------------------------------

ordered_json jsonOf(const Node& node) {
    // Set explicitly to an object, as a default ordered_json is null. Its keys keep the order in
    // which they are added, and each access by key searches them in turn, which stays cheap with
    // the few keys a list has here.
    ordered_json object = ordered_json::object();
    for (const Leaf& leaf : node.leaves) {
        switch (leaf.kind) {
        case Leaf::kInt:
            object[leaf.name] = leaf.integer;
            break;
        case Leaf::kDouble:
            object[leaf.name] = leaf.number;
            break;
        case Leaf::kText:
            object[leaf.name] = leaf.text;
            break;
        }
    }
    for (const Node& child : node.children)
        object[child.name] = jsonOf(child);
    if (!node.items.empty()) {
        // The reference points into the storage of object, so no further key may be added to
        // object while it is in use: growing that storage would leave it dangling. The queue is
        // therefore the last key written.
        ordered_json& queue = object[node.queueName] = ordered_json::array();
        for (const Node& item : node.items)
            queue.push_back(jsonOf(item));
    }
    return object;
}

// ---- a plain streaming XML writer of the same layout as XmlArchive's --------------------------------------

class PlainXmlWriter {
public:
    std::string write(const Node& root, const char* rootName) {
        // The string was moved out at the end of the previous call, which leaves its content
        // unspecified, so it is cleared before a writer is used again.
        out.clear();
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        element(root, rootName, nullptr, 0);
        // A member is not moved by a plain return; without std::move the whole text would be
        // copied inside the measured time.
        return std::move(out);
    }

private:
    std::string out;

    // Escapes text for a value in double quotes, so the apostrophe can stay as it is. Tab, newline
    // and carriage return become character references because an XML parser turns the bare
    // characters in an attribute into spaces. The bytes of UTF-8 characters pass through
    // unchanged.
    void escaped(std::string_view text) {
        for (const char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
            }
        }
    }

    template <class Number>
    void number(Number value) {
        char buffer[32];
        // Writes the shortest digits that read back as the same value. An int64 takes at most 20
        // characters and a double at most 24, so the buffer of 32 always has room.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    }

    void element(const Node& node, const char* name, const std::string* key, int depth) {
        out.append(static_cast<std::size_t>(depth), '\t');
        out += '<';
        out += name;
        // Only keyed children carry an id. The root and the queued lists pass null, as they have
        // no key.
        if (key && !key->empty()) {
            out += " x:id=\"";
            escaped(*key);
            out += '"';
        }
        for (const Leaf& leaf : node.leaves) {
            out += ' ';
            out += leaf.name;
            out += "=\"";
            switch (leaf.kind) {
            case Leaf::kInt:
                number(leaf.integer);
                break;
            case Leaf::kDouble:
                number(leaf.number);
                break;
            case Leaf::kText:
                escaped(leaf.text);
                break;
            }
            out += '"';
        }
        // A list with leaves only closes itself and ends here, so the code below can count on at
        // least one nested element.
        if (node.children.empty() && node.items.empty()) {
            out += "/>\n";
            return;
        }
        out += ">\n";
        for (const Node& child : node.children)
            element(child, "Attributes", &child.name, depth + 1);
        // The queue is one List element around its items, so the List is indented by one level
        // more than this element and the items by two.
        if (!node.items.empty()) {
            out.append(static_cast<std::size_t>(depth + 1), '\t');
            out += "<List x:id=\"";
            escaped(node.queueName);
            out += "\">\n";
            for (const Node& item : node.items)
                element(item, "Attributes", nullptr, depth + 2);
            out.append(static_cast<std::size_t>(depth + 1), '\t');
            out += "</List>\n";
        }
        out.append(static_cast<std::size_t>(depth), '\t');
        out += "</";
        out += name;
        out += ">\n";
    }
};

// ---- expat's bare parse ----------------------------------------------------------------------------------

void XMLCALL onStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL onEnd(void*, const XML_Char*) {}

// Parses the whole text in one call that is also marked as the last, so a text that breaks off is
// reported as an error. The handlers do nothing, yet expat still splits up every element and
// attribute to call them: this is the least that any load built on it would cost.
bool expatParse(const std::string& text) {
    // This parser does not process namespaces. The plain writer uses the prefix x: without
    // declaring it, and a parser made for namespaces would reject that.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, &onStart, &onEnd);
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// ---- archives --------------------------------------------------------------------------------------------

constexpr const char* kRecordName = "Document";

enum class Format { kXml, kBinary, kJson, kUBJson };

// Callers use the result without testing it, so each Format needs a case here. The stream is
// passed by reference and must outlive the archive.
std::unique_ptr<Archive> makeArchive(Format format, IStream& stream) {
    switch (format) {
    case Format::kXml:
        return std::make_unique<XmlArchive>(stream);
    case Format::kBinary:
        return std::make_unique<BinaryArchive>(stream);
    case Format::kJson:
        return std::make_unique<JsonArchive>(stream);
    case Format::kUBJson:
        return std::make_unique<UBJsonArchive>(stream);
    }
    return nullptr;
}

std::string bytesOf(MemoryStream& stream) {
    // A copy, so that the text remains after the stream is gone.
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

std::string saveDocument(Format format, Attributes& tree) {
    MemoryStream stream;
    // An empty string stands for a failed save; the check in run that the text is not empty relies
    // on this. The archive is a temporary and is gone before the bytes are read from the stream.
    if (!makeArchive(format, *stream.asStream())->saveObject(kRecordName, tree)) return std::string();
    return bytesOf(stream);
}

/** The shape of the tree that loading text gives; lists 0 when the load failed. */
Shape loadedShape(Format format, const std::string& text) {
    // The stream takes a pointer that is not const, hence the cast. It is only used for loading
    // here, and the text must stay alive until the load is done.
    MemoryStream stream(const_cast<char*>(text.data()), static_cast<std::int32_t>(text.size()));
    Attributes loaded;
    Shape shape;
    if (makeArchive(format, *stream.asStream())->loadObject(kRecordName, loaded)) countTree(loaded, shape);
    return shape;
}

/** The flat document of the size series: a queue of small lists of four values. */
Attributes* newEntryList(std::int64_t count) {
    // One outer list with a single queue, so a count of 100 gives 101 lists and 400 values. As
    // before, kAdopt passes each entry's reference to the queue.
    auto* list = new Attributes;
    for (std::int64_t i = 0; i < count; ++i) {
        auto* entry = new Attributes;
        entry->setAttribute("id", Variant(i));
        entry->setAttribute("name", Variant(("entry " + std::to_string(i)).c_str()));
        entry->setAttribute("gain", Variant(0.25 * static_cast<double>(i)));
        entry->setAttribute("code", Variant("x007"));
        Variant holder;
        holder.setObject(entry);
        list->queueAttribute("entries", holder, IAttributes::kAdopt);
    }
    return list;
}

// ---- measuring -------------------------------------------------------------------------------------------

bool profiling = false;
/** Wall time instead of the thread's CPU time (which leaves out the time other programs had the core). */
bool wallClock = false;

double now() {
    // The starting point of either clock means nothing; only the difference of two readings is
    // used. wallClock must therefore not change between them, and it is set only while the
    // arguments are read.
    if (wallClock) return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

/** The measured part of one run: its time and the allocations made in it. */
struct Probe {
    double seconds = 0;
    std::int64_t allocations = 0;
    double begin = 0;
    std::int64_t allocationsAtBegin = 0;

    // The heap is settled first and the clock read last, so neither that work nor its allocations
    // fall into the measured part. What an Operation prepares before start or destroys after stop
    // is not measured either.
    void start() {
        bench::settleHeap();
        if (profiling) DOCUMENT_BENCH_TOGGLE_COLLECT();
        allocationsAtBegin = allocationCount;
        begin = now();
    }
    void stop() {
        // The clock is read before anything else, so the bookkeeping below adds nothing to the
        // time.
        const double end = now();
        allocations = allocationCount - allocationsAtBegin;
        if (profiling) DOCUMENT_BENCH_TOGGLE_COLLECT();
        seconds = end - begin;
    }
};

using Operation = std::function<void(Probe&)>;

// One half of a row. seconds gets one entry per round, at the same index on both sides, which is
// what allows the ratios to be taken round by round.
struct Side {
    std::string label;
    Operation run;
    std::vector<double> seconds;
    std::int64_t allocations = 0; // in the last run
};

// One line of the table. A time is shown as seconds / units * timeScale and an allocation count as
// count / units, so the two can be given per different things.
struct Row {
    std::string key;
    std::string label;
    Side ours;
    Side anchor;
    double units = 1;       // what one run is divided by for the times and allocations shown
    double timeScale = 1e3; // seconds per unit to the unit shown
    const char* timeUnit = "ms";
    const char* countUnit = "leaf";
};

using bench::median;
using bench::spread;

std::string formatTime(double seconds, const Row& row) {
    char text[32];
    const double value = seconds / row.units * row.timeScale;
    // Keeps about three digits: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as 1.23.
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are dropped. In "build,,clone" the first comma ends "build", the second is found
    // at its own start and adds nothing, and the last part runs to the end because a comma that is
    // not found is cut to the size, 12. The next start is 13, which ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

int run(int argc, char** argv) {
    int repetitions = 21;
    bool keepHeap = true;
    bool raw = false;
    std::uint64_t seed = kSeed;
    std::vector<std::string> only;
    std::string profileKey;
    bool list = false;
    bool sample = false;
    // An option that takes a value matches only when another argument follows, and then steps over
    // it. Given last, without its value, it falls through to the usage text and exit code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--reps" && i + 1 < argc)
            repetitions = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = splitList(argv[++i]);
        else if (arg == "--profile" && i + 1 < argc)
            profileKey = argv[++i];
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--default-heap")
            keepHeap = false;
        else if (arg == "--raw")
            raw = true;
        else if (arg == "--wall")
            wallClock = true;
        else if (arg == "--list")
            list = true;
        else if (arg == "--sample")
            sample = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--reps N] [--seed N] [--only KEY,...] [--raw] [--wall] [--default-heap]\n"
                "       %s --list | --sample | --profile KEY[:anchor]\n",
                argv[0], argv[0]);
            return 2;
        }
    }

    if (sample) { // a small document in both XML writers, to compare their layout by eye
        Random random(7);
        // Starting at level 4 leaves three levels, small enough to read on a screen. The seed is
        // fixed, so --seed has no effect on the sample.
        Node root = makeNode(random, 4, "");
        ObjectRef<Attributes> tree;
        tree.adopt(newList(root));
        std::printf("-- XmlArchive\n%s\n-- plain writer\n%s\n-- JsonArchive\n%s\n",
                    saveDocument(Format::kXml, *tree).c_str(),
                    PlainXmlWriter().write(root, kRecordName).c_str(),
                    saveDocument(Format::kJson, *tree).c_str());
        return 0;
    }

    // Freed memory stays with the program and blocks of documents are not mapped one by one, as in a program
    // that has been running a while: otherwise a run pays page faults or not, by what ran before it.
    if (!keepHeap) { // glibc's starting thresholds, fixed (BenchSupport.h keeps the heap before main)
        // Setting either value also stops glibc from adjusting the two on its own as large blocks
        // are freed. It has to happen before the document is built, as blocks already handed out
        // stay where they are.
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }

    // The document.
    Random random(seed);
    const Node model = makeNode(random, 1, std::string());
    Shape shape;
    measureShape(model, 1, false, shape);
    const auto leaves = static_cast<double>(shape.leaves);

    // Memory and the documents every load reads.
    const std::int64_t heapBefore = heapInUse();
    ObjectRef<Attributes> tree;
    // The order of these lines matters: each structure is built between two readings of the heap
    // with nothing else allocated in between, and its bytes are the difference. A string or vector
    // made here would be counted with it.
    tree.adopt(newList(model));
    const std::int64_t treeBytes = heapInUse() - heapBefore;
    const std::int64_t jsonBefore = heapInUse();
    // Made on the heap so that the root value is counted too, as the root of the attribute tree
    // is.
    auto dom = std::make_unique<ordered_json>(jsonOf(model));
    const std::int64_t domBytes = heapInUse() - jsonBefore;

    // These texts are made once and the load operations below keep references to them, so they
    // must stay alive and unchanged until the last round.
    const std::string xmlText = saveDocument(Format::kXml, *tree);
    const std::string plainXmlText = PlainXmlWriter().write(model, kRecordName);
    const std::string jsonText = saveDocument(Format::kJson, *tree);
    const std::string ubjsonText = saveDocument(Format::kUBJson, *tree);
    const std::string binaryText = saveDocument(Format::kBinary, *tree);
    const std::string domText = dom->dump();
    const std::vector<std::uint8_t> domUbjson = ordered_json::to_ubjson(*dom);
    const std::vector<std::uint8_t> archiveUbjson(ubjsonText.begin(), ubjsonText.end());

    // Everything reads back what was written, or the figures mean nothing (a profile run leaves that to the
    // measuring runs).
    bool sound = true;
    // A failed check is printed and remembered, but the program goes on and still shows its table.
    // sound never turns true again, and the exit code at the end depends on it.
    const auto check = [&](bool ok, const char* what) {
        if (!ok) std::printf("CHECK FAILED: %s\n", what);
        sound = sound && ok;
    };
    if (profileKey.empty()) {
        Shape built;
        countTree(*tree, built);
        check(built.leaves == shape.leaves && built.lists == shape.lists, "the tree holds the document");
        for (const auto& [format, text, name] :
             {std::tuple{Format::kXml, &xmlText, "XML"}, std::tuple{Format::kJson, &jsonText, "JSON"},
              std::tuple{Format::kUBJson, &ubjsonText, "UBJSON"},
              std::tuple{Format::kBinary, &binaryText, "binary"}}) {
            const Shape loaded = loadedShape(format, *text);
            const std::string what = std::string(name) + " loads back every value and list";
            check(!text->empty() && loaded.leaves == shape.leaves && loaded.lists == shape.lists,
                  what.c_str());
        }
        check(expatParse(xmlText) && expatParse(plainXmlText), "expat parses both XML texts");
        // The comparison of ordered_json takes the order of the keys into account, so this also
        // shows that the archive writes them in the order in which they were set.
        check(ordered_json::parse(jsonText) == *dom, "nlohmann reads JsonArchive's text as the same data");
        check(!ordered_json::from_ubjson(domUbjson).is_discarded(), "nlohmann reads its own UBJSON");
        // Both encode every value in its narrowest form, so the same data gives the same bytes.
        check(archiveUbjson == domUbjson, "UBJsonArchive writes the bytes of to_ubjson");
    }
    // nlohmann reads its own UBJSON; the archive's when it can (the same bytes for both sides).
    const bool sameUbjson = [&] {
        // from_ubjson throws on bytes it can't read, so both an error and a different value lead
        // to false, and the reference then reads its own bytes instead.
        try {
            return ordered_json::from_ubjson(archiveUbjson) == *dom;
        } catch (const std::exception&) {
            return false;
        }
    }();
    // Both choices are named vectors of the same type, so this refers to one of them and copies
    // nothing. The load operations keep a reference to it.
    const std::vector<std::uint8_t>& anchorUbjson = sameUbjson ? archiveUbjson : domUbjson;

    const auto loadOp = [](Format format, const std::string& text) {
        // The text is captured by reference: each string passed in must outlive the rows. The
        // format is a small value and is copied.
        return [format, &text](Probe& probe) {
            MemoryStream stream(const_cast<char*>(text.data()), static_cast<std::int32_t>(text.size()));
            Attributes loaded;
            // Making and destroying the archive object is part of the measured time, on top of the
            // load. The loaded tree is declared before start and goes away after stop, so its
            // destruction is left out; it has a row of its own.
            probe.start();
            const bool ok = makeArchive(format, *stream.asStream())->loadObject(kRecordName, loaded);
            probe.stop();
            benchmark::DoNotOptimize(ok);
        };
    };
    const auto saveOp = [&tree](Format format) {
        return [format, &tree](Probe& probe) {
            // The stream starts empty in every run, so the growth of its buffer counts towards the
            // save, as the growth of the string does in the reference.
            MemoryStream stream;
            probe.start();
            const bool ok = makeArchive(format, *stream.asStream())->saveObject(kRecordName, *tree);
            probe.stop();
            benchmark::DoNotOptimize(ok);
        };
    };

    std::vector<Row> rows;
    const auto documentRow = [&](std::string key, std::string label, std::string anchorLabel, Operation ours,
                                 Operation anchor) {
        Row row;
        row.key = std::move(key);
        row.label = std::move(label);
        row.ours = {"", std::move(ours), {}, 0};
        row.anchor = {std::move(anchorLabel), std::move(anchor), {}, 0};
        // units divides and timeScale multiplies by the number of leaves, so the two cancel for
        // times: 0.05 s gives 50 ms for the document whatever its size. Allocations are divided by
        // units alone and so come out per leaf.
        row.units = leaves;
        row.timeScale = 1e3 * leaves; // ms per document
        rows.push_back(std::move(row));
    };

    documentRow(
        "build", "build", "ordered_json build",
        [&model](Probe& probe) {
            probe.start();
            Attributes* built = newList(model);
            // Stopped before the tree is released, as freeing it is measured in the next row. On
            // the other side the unique_ptr frees its document at the end of the function, after
            // its own stop.
            probe.stop();
            built->release();
        },
        [&model](Probe& probe) {
            probe.start();
            auto built = std::make_unique<ordered_json>(jsonOf(model));
            probe.stop();
        });
    documentRow(
        "destroy", "destroy", "ordered_json destroy",
        [&model](Probe& probe) {
            // Built outside the measured part. newList gives the only reference, so the release
            // below takes down the whole tree at once.
            Attributes* built = newList(model);
            probe.start();
            built->release();
            probe.stop();
        },
        [&model](Probe& probe) {
            auto built = std::make_unique<ordered_json>(jsonOf(model));
            probe.start();
            built.reset();
            probe.stop();
        });
    documentRow(
        "clone", "clone", "ordered_json copy",
        [&tree](Probe& probe) {
            probe.start();
            // The caller owns the copy and releases it once the time is taken.
            Object* copy = tree->clone();
            probe.stop();
            copy->release();
        },
        [&dom](Probe& probe) {
            probe.start();
            auto copy = std::make_unique<ordered_json>(*dom);
            probe.stop();
        });
    documentRow("json-save", "JSON save", "ordered_json dump", saveOp(Format::kJson), [&dom](Probe& probe) {
        probe.start();
        const std::string text = dom->dump();
        probe.stop();
        benchmark::DoNotOptimize(text.data());
    });
    documentRow("json-load", "JSON load", "ordered_json parse", loadOp(Format::kJson, jsonText),
                [&jsonText](Probe& probe) {
                    probe.start();
                    auto parsed = std::make_unique<ordered_json>(ordered_json::parse(jsonText));
                    probe.stop();
                });
    // Used as the reference of two rows, UBJSON save and binary save. The ratio of the binary row
    // therefore compares two different formats.
    const auto toUbjson = [&dom](Probe& probe) {
        probe.start();
        const std::vector<std::uint8_t> bytes = ordered_json::to_ubjson(*dom);
        probe.stop();
        benchmark::DoNotOptimize(bytes.data());
    };
    const auto fromUbjson = [&anchorUbjson](Probe& probe) {
        probe.start();
        auto parsed = std::make_unique<ordered_json>(ordered_json::from_ubjson(anchorUbjson));
        probe.stop();
    };
    documentRow("ubjson-save", "UBJSON save", "ordered_json to_ubjson", saveOp(Format::kUBJson), toUbjson);
    documentRow("ubjson-load", "UBJSON load", "ordered_json from_ubjson", loadOp(Format::kUBJson, ubjsonText),
                fromUbjson);
    documentRow("binary-save", "binary save", "ordered_json to_ubjson", saveOp(Format::kBinary), toUbjson);
    documentRow("binary-load", "binary load", "ordered_json from_ubjson", loadOp(Format::kBinary, binaryText),
                fromUbjson);
    documentRow("xml-save", "XML save", "plain XML writer", saveOp(Format::kXml), [&model](Probe& probe) {
        PlainXmlWriter writer;
        probe.start();
        const std::string text = writer.write(model, kRecordName);
        probe.stop();
        benchmark::DoNotOptimize(text.data());
    });
    documentRow("xml-load", "XML load", "expat bare parse", loadOp(Format::kXml, xmlText),
                [&xmlText](Probe& probe) {
                    probe.start();
                    const bool ok = expatParse(xmlText);
                    probe.stop();
                    benchmark::DoNotOptimize(ok);
                });

    // XML load per entry as the document grows.
    std::vector<std::string> entryTexts;
    // Keeps the strings in place. The operations below hold references to elements of this vector,
    // and growing it would move the strings and leave those references dangling. A further size in
    // the list needs a larger reserve.
    entryTexts.reserve(3);
    for (const std::int64_t entries : {100, 1000, 10000}) {
        ObjectRef<Attributes> entryList;
        entryList.adopt(newEntryList(entries));
        entryTexts.push_back(saveDocument(Format::kXml, *entryList));
        const std::string& text = entryTexts.back();
        check(loadedShape(Format::kXml, text).lists == entries + 1, "the entry document loads back");
        // Small documents are loaded several times so that each run handles 20,000 entries: 200
        // loads of 100 entries, 20 of 1,000 and 2 of 10,000. The figures per entry then rest on
        // the same amount of work.
        const int inner = static_cast<int>(std::max<std::int64_t>(1, 20000 / entries));
        Row row;
        row.key = "xml-load-" + std::to_string(entries);
        row.label = "XML load, " + std::to_string(entries) + " entries";
        row.ours.run = [&text, inner](Probe& probe) {
            // One target list for each load, all made before start and destroyed after stop, so
            // that only loading is timed.
            std::vector<Attributes> loaded(static_cast<std::size_t>(inner));
            probe.start();
            for (Attributes& list : loaded) {
                MemoryStream stream(const_cast<char*>(text.data()), static_cast<std::int32_t>(text.size()));
                XmlArchive archive(stream);
                benchmark::DoNotOptimize(archive.loadObject(kRecordName, list));
            }
            probe.stop();
        };
        row.anchor.label = "expat bare parse";
        row.anchor.run = [&text, inner](Probe& probe) {
            probe.start();
            for (int i = 0; i < inner; ++i)
                benchmark::DoNotOptimize(expatParse(text));
            probe.stop();
        };
        // With 20,000 entries in a run, 0.01 s comes out as 500 ns per entry. A load whose cost
        // grows in line with its input shows about the same figure in all three rows.
        row.units = static_cast<double>(entries * inner);
        row.timeScale = 1e9;
        row.timeUnit = "ns/entry";
        row.countUnit = "entry";
        rows.push_back(std::move(row));
    }

    {
        constexpr int kStrings = 200000;
        // Static, so the two operations can use it without capturing it.
        static char ascii[9] = "abcdefgh"; // not a constant: neither side may fold it
        Row row;
        row.key = "string8";
        row.label = "String from 8 ASCII";
        row.ours.run = [](Probe& probe) {
            const char* source = ascii;
            // Makes the compiler treat the pointer as unknown, so it can't work out the length or
            // the characters ahead of time.
            benchmark::DoNotOptimize(source);
            probe.start();
            for (int i = 0; i < kStrings; ++i) {
                // The string is destroyed at the end of each pass, so the figure covers making and
                // freeing it.
                String text(source);
                benchmark::DoNotOptimize(text.getCharacters());
            }
            probe.stop();
        };
        row.anchor.label = "std::u16string from 8";
        row.anchor.run = [](Probe& probe) {
            const char* source = ascii;
            benchmark::DoNotOptimize(source);
            probe.start();
            for (int i = 0; i < kStrings; ++i) {
                // strlen is called inside the loop because the String on the other side is also
                // given only a pointer. In libstdc++ a u16string keeps up to 7 characters in
                // place, so these 8 need a block from the heap.
                std::u16string text(source, source + std::strlen(source));
                benchmark::DoNotOptimize(text.data());
            }
            probe.stop();
        };
        row.units = kStrings;
        row.timeScale = 1e9;
        row.timeUnit = "ns/op";
        row.countUnit = "op";
        rows.push_back(std::move(row));
    }

    // Comes after the rows are built, so the keys printed are exactly those that --only and
    // --profile match against. The document and its checks have been run by then.
    if (list) {
        for (const Row& row : rows)
            std::printf("%s\n", row.key.c_str());
        return 0;
    }

    if (!profileKey.empty()) { // one measured run of one side, for a profiler
        // "build:anchor" gives the key "build" and the reference side. Without a colon find
        // returns npos, so the key is the whole text and our side is taken; so it is with another
        // word after the colon.
        const std::size_t colon = profileKey.find(':');
        const bool anchorSide = colon != std::string::npos && profileKey.substr(colon + 1) == "anchor";
        const std::string key = profileKey.substr(0, colon);
        for (Row& row : rows) {
            if (row.key != key) continue;
            Side& side = anchorSide ? row.anchor : row.ours;
            Probe probe;
            // The first run fills caches and the heap while profiling is still off, so it stays
            // out of the profile. Only the second run switches collection on and off.
            side.run(probe); // warm
            profiling = true;
            side.run(probe);
            profiling = false;
            std::printf("%s%s: %s %s, %.2f allocations per %s\n", row.key.c_str(),
                        anchorSide ? " (anchor)" : "", formatTime(probe.seconds, row).c_str(), row.timeUnit,
                        static_cast<double>(probe.allocations) / row.units, row.countUnit);
            return sound ? 0 : 1;
        }
        std::fprintf(stderr, "no operation %s (see --list)\n", key.c_str());
        return 2;
    }

    // Rows keep their own order, not that of the list. A key that matches no row is passed over
    // without a message.
    if (!only.empty())
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const Row& row) {
                                      return std::find(only.begin(), only.end(), row.key) == only.end();
                                  }),
                   rows.end());

    std::printf("Document: %lld lists (%lld in queues), %lld values (%lld texts, %lld with non-ASCII), %d "
                "levels; seed %llu\n",
                static_cast<long long>(shape.lists), static_cast<long long>(shape.queuedLists),
                static_cast<long long>(shape.leaves), static_cast<long long>(shape.texts),
                static_cast<long long>(shape.nonAsciiTexts), shape.depth,
                static_cast<unsigned long long>(seed));
    std::printf("Sizes: XML %zu bytes (plain writer %zu), JSON %zu (ordered_json dump %zu), UBJSON %zu "
                "(to_ubjson %zu%s), binary %zu\n",
                xmlText.size(), plainXmlText.size(), jsonText.size(), domText.size(), ubjsonText.size(),
                domUbjson.size(),
                sameUbjson ? "; from_ubjson reads the archive's bytes" : "; from_ubjson reads its own",
                binaryText.size());
    std::printf("Heap: tree %.1f MB, ordered_json %.1f MB; objects: Attribute %zu bytes, Attributes %zu, "
                "AttributeQueue %zu, Variant %zu, String %zu\n",
                static_cast<double>(treeBytes) / 1e6, static_cast<double>(domBytes) / 1e6, sizeof(Attribute),
                sizeof(Attributes), sizeof(AttributeQueue), sizeof(Variant), sizeof(String));
    std::printf(
        "%d measured rounds, sides interleaved, each side in a process of its own after one "
        "warm-up run (BenchSupport.h); %s time, median; spread = interquartile range / median; best = "
        "fastest round; ratio = median of each round's ours / anchor (below 1: ours faster)\n\n",
        repetitions, wallClock ? "wall" : "thread CPU");

    // Interleaved rounds: each round runs every row once on both sides, the order of the sides alternating,
    // each side in a process of its own that runs it once to warm up and then once measured.
    struct Run {
        // Plain numbers without pointers, because the result is handed over from the measuring
        // process to this one.
        double seconds;
        std::int64_t allocations;
    };
    const auto started = Clock::now();
    for (int round = 0; round < repetitions; ++round) {
        for (Row& row : rows) {
            // Even rounds start with our side and odd ones with the reference, so that a drift of
            // the machine's speed does not always fall on the same one.
            Side* first = round % 2 ? &row.anchor : &row.ours;
            Side* second = round % 2 ? &row.ours : &row.anchor;
            for (Side* side : {first, second}) {
                // What the operation changes in its own process is not seen here. The figures come
                // back only through Run, and the lists of the Side are filled below in this
                // process.
                const std::optional<Run> run = bench::inOwnProcess([side] {
                    Probe warm;
                    side->run(warm);
                    Probe probe;
                    side->run(probe);
                    return Run{probe.seconds, probe.allocations};
                });
                if (!run) {
                    std::fprintf(stderr, "the measuring process of %s failed\n", row.key.c_str());
                    return 1;
                }
                side->seconds.push_back(run->seconds);
                side->allocations = run->allocations;
            }
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    // One text for each column of the table. Cells that do not apply to a row are left empty and
    // print as blanks of the same width.
    struct Line {
        std::string operation, ours, oursBest, oursSpread, anchorLabel, anchor, anchorBest, anchorSpread,
            ratio, ratioSpread, allocations, anchorAllocations;
    };
    const auto print = [](const Line& l) {
        std::printf("%-36s %9s %9s %7s  %-25s %9s %9s %7s %7s %7s  %-14s %s\n", l.operation.c_str(),
                    l.ours.c_str(), l.oursBest.c_str(), l.oursSpread.c_str(), l.anchorLabel.c_str(),
                    l.anchor.c_str(), l.anchorBest.c_str(), l.anchorSpread.c_str(), l.ratio.c_str(),
                    l.ratioSpread.c_str(), l.allocations.c_str(), l.anchorAllocations.c_str());
    };
    const auto fixed = [](const char* format, double value) {
        char text[48];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    const auto perUnit = [&fixed](std::int64_t count, const Row& row) {
        const double value = static_cast<double>(count) / row.units;
        // Small counts get five decimals so that they don't look like zero: 20 allocations in
        // 200,000 strings show as 0.00010/op. A true zero shows as 0.00.
        return fixed(value == 0 || value >= 0.1 ? "%.2f/" : "%.5f/", value) + row.countUnit;
    };
    print({"operation", "ours", "best", "spread", "anchor", "anchor", "best", "spread", "ratio", "spread",
           "allocs ours", "allocs anchor"});
    print({"tree memory (bytes/leaf)", fixed("%.1f", treeBytes / leaves), "", "", "ordered_json DOM",
           fixed("%.1f", domBytes / leaves), "", "", fixed("%.2f", static_cast<double>(treeBytes) / domBytes),
           "", "", ""});
    for (const Row& row : rows) {
        // Takes the figures of the build row, so the line is missing when --only leaves that row
        // out. The reference count is raised to at least 1 for the ratio, which avoids a division
        // by zero.
        if (row.key != "build") continue;
        print({"allocations/leaf, build", fixed("%.2f", row.ours.allocations / leaves), "", "",
               "ordered_json build", fixed("%.2f", row.anchor.allocations / leaves), "", "",
               fixed("%.2f", static_cast<double>(row.ours.allocations) /
                                 static_cast<double>(std::max<std::int64_t>(1, row.anchor.allocations))),
               "", "", ""});
    }
    for (const Row& row : rows) {
        // Each round's two sides ran back to back: their ratio is steadier than the ratio of the medians
        // when the machine is busy.
        std::vector<double> ratios;
        // Both lists are in order of rounds, so index i is the same round on each side. A round in
        // which the reference took no measurable time has no ratio and is left out.
        for (std::size_t i = 0; i < row.ours.seconds.size() && i < row.anchor.seconds.size(); ++i)
            if (row.anchor.seconds[i] > 0) ratios.push_back(row.ours.seconds[i] / row.anchor.seconds[i]);
        const auto best = [&row](const std::vector<double>& seconds) {
            return seconds.empty() ? std::string()
                                   : formatTime(*std::min_element(seconds.begin(), seconds.end()), row);
        };
        print({row.label + " (" + row.timeUnit + ")", formatTime(median(row.ours.seconds), row),
               best(row.ours.seconds), fixed("%.1f%%", spread(row.ours.seconds)), row.anchor.label,
               formatTime(median(row.anchor.seconds), row), best(row.anchor.seconds),
               fixed("%.1f%%", spread(row.anchor.seconds)), fixed("%.2f", median(ratios)),
               fixed("%.1f%%", spread(ratios)), perUnit(row.ours.allocations, row),
               perUnit(row.anchor.allocations, row)});
    }
    if (raw) { // every round's figures, in the unit of the row
        // Figures are in order of rounds, not sorted, so the same position in the two lines of a
        // row belongs to the same round.
        for (const Row& row : rows)
            for (const Side* side : {&row.ours, &row.anchor}) {
                std::printf("\n%-12s %-7s", row.key.c_str(), side == &row.ours ? "ours" : "anchor");
                for (const double seconds : side->seconds)
                    std::printf(" %s", formatTime(seconds, row).c_str());
            }
        std::printf("\n");
    }
    std::printf("\nTotal measuring time %.1f s.%s\n", elapsed,
                sound ? "" : " SOME CHECKS FAILED: see above.");
    // The table is printed even when a check failed, so a script has to look at the exit code: 0
    // when all checks held, 1 when one did not.
    return sound ? 0 : 1;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
