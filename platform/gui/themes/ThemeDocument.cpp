/*
 * Turns the XML parser's callbacks into plain theme data, fills gaps in one document's data from
 * another's, and checks paths by their text alone. readThemeDocument lends a ThemeReader to the
 * parser and fills a local result, which replaces the caller's data only when the whole parse
 * succeeds. The reader keeps a stack of open elements: the kind on top decides what a child may
 * be, and the end of a style or form moves the finished value into the result. Bad details become
 * warnings, while a wrong root, a broken limit or malformed XML ends the reading.
 */
#include "platform/gui/themes/ThemeDocument.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/views/View.h"
#include "platform/text/Conditions.h"
#include "platform/text/Utf.h"
#include "platform/text/Xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

namespace tz {
namespace {

// A null string gives an empty text, so the caller needs no check of its own. The length counts
// UTF-16 units.
std::string utf8Of(const IString* text) {
    if (!text) return std::string();
    return textcodec::toValidUtf8(
        std::u16string_view(text->getCharacters(), static_cast<std::size_t>(text->length())));
}

std::string_view trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

/** Words separated by white space or commas (copies: attribute texts are often temporaries). */
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::strchr(" \t\r\n,", text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !std::strchr(" \t\r\n,", text[at]))
            ++at;
        if (at > start) words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

// Succeeds only when the whole trimmed text is a finite number, and leaves value untouched
// otherwise, so callers can set a default beforehand. The leading plus is removed because
// std::from_chars does not accept one.
bool parseFloat(std::string_view text, float& value) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Reads decimal or 0x numbers with an optional sign, and leaves value untouched on failure. The
// sign and the prefix are taken off first since std::from_chars accepts neither here: "-0x10"
// becomes "10" in base 16 with negative set, hence -16. Magnitudes reach 0xFFFFFFFF so that a full
// unsigned 32-bit word fits; callers that store a signed 32-bit number must check the range again.
bool parseInt(std::string_view text, std::int64_t& value) {
    text = trim(text);
    int base = 10;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // More than two characters are required, so a bare "0x" is read as decimal, stops at the x and
    // is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || parsed > 0xFFFFFFFFull)
        return false;
    value = negative ? -static_cast<std::int64_t>(parsed) : static_cast<std::int64_t>(parsed);
    return true;
}

/** Attributes of one element by name (the first of a name counts). */
class Attributes {
public:
    // The list alternates names and values and ends with null. Only the pointers are kept, so the
    // object must not outlive the list it was made from.
    explicit Attributes(const char* const* list) {
        for (; list && list[0] && list[1]; list += 2)
            pairs.emplace_back(list[0], list[1]);
    }
    const char* find(const char* name) const {
        for (const auto& [key, value] : pairs)
            if (std::strcmp(key, name) == 0) return value;
        return nullptr;
    }
    // A missing attribute and an empty one look the same here; callers for which the difference
    // matters ask has() first.
    std::string text(const char* name) const {
        const char* value = find(name);
        return value ? value : "";
    }
    bool has(const char* name) const { return find(name) != nullptr; }

private:
    std::vector<std::pair<const char*, const char*>> pairs;
};

// Reads elements through the UTF-8 callbacks and processing instructions through the UTF-16
// interface. It keeps references to the data, the warnings and the limits, so all three must
// outlive it. An element start that returns success has pushed exactly one context, even for an
// ignored element, because each element end pops one.
class ThemeReader final : public Counted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    ThemeReader(ThemeData& data, std::vector<std::string>& warnings, const ThemeLimits& limits)
        : data(data), warnings(warnings), limits(limits) {}

    // IXmlUtf8ContentHandler
    tresult startElementUtf8(const char* name, const char* const* attributeList) override {
        // Counted before the conditions are looked at, so excluded elements use up the limit too.
        // With a limit of 3, the fourth element fails.
        if (++elementCount > limits.maxElements) {
            failure = "too many elements";
            return kResultFailed;
        }
        // This is the context of the element now starting. Until it is pushed below, the top of
        // the stack is still the parent, and the helper methods rely on that when they write to
        // stack.back().
        Context context;
        // An excluded element still needs its context to keep starts and ends paired. Its children
        // find an ignored parent and are dropped without warnings, even if the exclusion ends
        // inside it.
        if (conditions.isExcluded()) {
            context.kind = Context::kIgnore;
            stack.push_back(std::move(context));
            return kResultOk;
        }
        const Attributes attributes(attributeList);
        const Context::Kind parent = stack.empty() ? Context::kDocument : stack.back().kind;
        const std::string_view element(name);
        // Ignoring is the default, so an element that is skipped, or that has no meaningful
        // children, silences everything nested in it unless a branch below sets another kind.
        context.kind = Context::kIgnore;
        switch (parent) {
        case Context::kDocument:
            if (element != "Theme") {
                failure = "the root element is not \"Theme\"";
                return kResultFailed;
            }
            sawTheme = true;
            data.name = attributes.text("name");
            context.kind = Context::kTheme;
            break;
        case Context::kTheme:
            startTopLevel(element, attributes, context);
            break;
        case Context::kStyle:
            startStyleEntry(element, attributes, context);
            break;
        case Context::kPalette:
            if (element == "Color") {
                ThemeColorValue value;
                // A bad colour is still added, as black, so the palette entries after it keep
                // their positions.
                if (readColorValue(attributes, value, "palette colour"))
                    data.palettes[stack.back().name].push_back(value);
            } else {
                skip(element);
            }
            break;
        case Context::kGradient:
            if (element == "Stop") {
                float position = 0;
                // The order matters: position is compared only once it has been parsed. Both 0 and
                // 1 are accepted. Stops keep their document order and are not sorted here.
                if (!parseFloat(attributes.text("position"), position) || position < 0 || position > 1)
                    warn("gradient stop without a position in 0..1 left out");
                else {
                    ThemeColorValue value;
                    readColorValue(attributes, value, "gradient stop");
                    stack.back().gradient->stops.emplace_back(position, value);
                }
            } else {
                skip(element);
            }
            break;
        case Context::kForm:
        case Context::kView:
            if (element == "View") {
                // Growing this vector can move the earlier children, but those are closed and no
                // context points to them any more. A view gets children only while it is on top of
                // the stack, so the pointers of open views stay valid.
                ThemeViewData& parentView = *stack.back().view;
                parentView.children.push_back(readView(attributes));
                context.kind = Context::kView;
                context.view = &parentView.children.back();
            } else {
                skip(element);
            }
            break;
        case Context::kIgnore:
            break;
        }
        // After this move the local context must not be read again, which is why the lines below
        // go through stack.back().
        stack.push_back(std::move(context));
        // The form's root view lives in its context, which stays in place while it is on the stack.
        if (stack.back().kind == Context::kForm) stack.back().view = &stack.back().form;
        return kResultOk;
    }

    tresult endElementUtf8(const char*) override {
        if (stack.empty()) return kResultOk;
        // The context is moved out before the pop so that its contents survive and the top of the
        // stack is the parent again, which the gradient case needs.
        Context context = std::move(stack.back());
        stack.pop_back();
        switch (context.kind) {
        case Context::kStyle:
            // Stored only at the end tag, when all entries are there. A second style of the same
            // name replaces the first as a whole; forms behave alike.
            data.styles[context.name] = std::move(context.style);
            break;
        case Context::kForm:
            data.forms[context.name] = std::move(context.form);
            break;
        case Context::kGradient:
            if (stack.empty() || stack.back().kind != Context::kStyle) break;
            // The number of stops is known only now, though the entry was added at the start tag.
            // With 0 or 5 stops, for instance, the entry is taken out of the style again.
            if (context.gradient->stops.empty() || context.gradient->stops.size() > 4) {
                warn("gradient \"" + context.name + "\" needs 1 to 4 stops: left out");
                auto& entries = stack.back().style.entries;
                // Nothing can have been added after it, because elements inside a gradient see the
                // gradient as their parent, not the style. The context's gradient pointer is
                // invalid from here on.
                entries.pop_back(); // the gradient was the last entry
            }
            break;
        default:
            break;
        }
        return kResultOk;
    }

    // IXmlContentHandler
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultFailed; }
    tresult endElement(const IString*) override { return kResultFailed; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultOk; }
    // The data parameter hides the theme data member in this method. Condition targets are
    // evaluated even while content is excluded, so the condition state follows every such
    // instruction; other targets are ignored.
    tresult processingInstruction(const IString* target, const IString* data) override {
        const std::string targetText = utf8Of(target);
        if (Conditions::isConditionTarget(targetText.c_str()))
            conditions.evaluate(targetText.c_str(), utf8Of(data).c_str());
        return kResultOk;
    }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }

    bool complete() const { return sawTheme; }
    const std::string& getFailure() const { return failure; }

private:
    // State of one open element. The name is kept for styles, palettes, gradients and forms; style
    // and form hold values under construction. The two pointers do not own anything: view leads to
    // the context's own form or to a child inside the parent view, gradient to an entry of the
    // style one level up.
    struct Context {
        enum Kind { kDocument, kTheme, kStyle, kPalette, kGradient, kForm, kView, kIgnore } kind = kIgnore;
        std::string name;
        ThemeStyleData style;
        ThemeViewData form;
        ThemeViewData* view = nullptr;
        ThemeGradientData* gradient = nullptr;
    };

    void warn(std::string text) { warnings.push_back(std::move(text)); }
    void skip(std::string_view element) { warn("unknown element \"" + std::string(element) + "\" skipped"); }

    /** A colour from "color" (or "ref", a theme colour's name); a bad colour text takes opaque black. */
    bool readColorValue(const Attributes& attributes, ThemeColorValue& value, const char* what) {
        value = ThemeColorValue();
        value.color = Color(0, 0, 0);
        if (attributes.has("ref")) {
            value.reference = attributes.text("ref");
            return true;
        }
        const char* text = attributes.find("color");
        if (!text || !ZorvGetGraphicsHelper().stringToColor(value.color, trim(text))) {
            warn(std::string("bad or missing colour of a ") + what + ": opaque black");
            // Black is set again so that it holds whatever the failed conversion left in the
            // colour.
            value.color = Color(0, 0, 0);
        }
        return true;
    }

    // A missing value attribute is read as empty text, so it gives 0 and the warning as well.
    float readMetric(const Attributes& attributes, const std::string& what) {
        float value = 0;
        if (!parseFloat(attributes.text("value"), value)) warn("bad metric value of \"" + what + "\": 0");
        return value;
    }

    Font readFont(const Attributes& attributes, const std::string& what) {
        Font font;
        font.face = attributes.text("face");
        if (attributes.has("size") && !parseFloat(attributes.text("size"), font.size)) {
            warn("bad font size of \"" + what + "\": the default");
            font.size = 0;
        }
        // The words combine as bits: "bold italic" sets both, and an unknown word does not undo
        // the others.
        for (const std::string& word : splitWords(attributes.text("style"))) {
            if (word == "bold")
                font.style |= Font::kBold;
            else if (word == "italic")
                font.style |= Font::kItalic;
            else if (word == "underline")
                font.style |= Font::kUnderline;
            else if (word == "strikeout")
                font.style |= Font::kStrikeout;
            else
                warn("unknown font style \"" + std::string(word) + "\" skipped");
        }
        // Zero and negative spacings are refused too; the font then keeps the line spacing it was
        // constructed with.
        if (attributes.has("linespacing")) {
            float spacing = 1;
            if (parseFloat(attributes.text("linespacing"), spacing) && spacing > 0)
                font.lineSpacing = spacing;
            else
                warn("bad line spacing of \"" + what + "\" skipped");
        }
        return font;
    }

    // Needs exactly two numbers, separated by a comma or white space.
    bool readPoint(const std::string& text, PointF& point) {
        const std::vector<std::string> words = splitWords(text);
        return words.size() == 2 && parseFloat(words[0], point.x) && parseFloat(words[1], point.y);
    }

    // Reads one view's own attributes for both forms and nested views; the children are attached
    // later by the element callbacks.
    ThemeViewData readView(const Attributes& attributes) {
        ThemeViewData view;
        view.className = attributes.has("class") ? attributes.text("class") : "View";
        view.name = attributes.text("name");
        view.title = attributes.text("title");
        view.visualStyle = attributes.text("visualstyle");
        view.condition = attributes.text("if");
        if (attributes.has("rect")) {
            const std::vector<std::string> words = splitWords(attributes.text("rect"));
            std::int64_t numbers[4] = {};
            bool ok = words.size() == 4;
            // Left and top may be negative, width and height may not. The bound of 1000000 makes
            // the narrowing to 32 bits exact and keeps position plus size at 2000000 at most.
            // "10,20,300,40" is a view at 10,20 that is 300 wide and 40 high; "10,20,-5,40" leaves
            // the rect unset.
            for (std::size_t i = 0; ok && i < 4; ++i)
                ok = parseInt(words[i], numbers[i]) && std::abs(numbers[i]) <= 1000000 &&
                     (i < 2 || numbers[i] >= 0);
            if (ok)
                view.rect = Rect::fromSize(
                    static_cast<std::int32_t>(numbers[0]), static_cast<std::int32_t>(numbers[1]),
                    static_cast<std::int32_t>(numbers[2]), static_cast<std::int32_t>(numbers[3]));
            else
                warn("bad rect of view \"" + view.name + "\": the class's own size");
        }
        for (const std::string& edge : splitWords(attributes.text("attach"))) {
            static constexpr std::pair<const char*, std::int32_t> kEdges[] = {
                {"left", kAttachLeft},       {"top", kAttachTop},  {"right", kAttachRight},
                {"bottom", kAttachBottom},   {"all", kAttachAll},  {"hcentre", kAttachHCentre},
                {"vcentre", kAttachVCentre}, {"grow", kAttachGrow}};
            const auto found = std::find_if(std::begin(kEdges), std::end(kEdges),
                                            [&edge](const auto& known) { return edge == known.first; });
            if (found != std::end(kEdges))
                view.sizing |= found->second;
            else
                warn("unknown edge \"" + edge + "\" to attach view \"" + view.name + "\" to: skipped");
        }
        if (attributes.has("minsize")) {
            const std::vector<std::string> sides = splitWords(attributes.text("minsize"));
            std::int64_t width = 0;
            std::int64_t height = 0;
            if (sides.size() == 2 && parseInt(sides[0], width) && parseInt(sides[1], height) && width >= 0 &&
                height >= 0 && width <= 1000000 && height <= 1000000)
                view.minimum = Point(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
            else
                warn("bad minsize of view \"" + view.name + "\": none");
        }
        const std::vector<std::string> words = splitWords(attributes.text("style"));
        if (words.size() > 2)
            warn("more than two style words of view \"" + view.name + "\": the rest skipped");
        // Each word fills its own slot, so "x 3" gives 0 and 3. parseInt's upper limit guarantees
        // that the cast to 32 unsigned bits loses nothing.
        for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
            std::int64_t word = 0;
            if (parseInt(words[i], word) && word >= 0)
                view.styleWords[i] = static_cast<std::uint32_t>(word);
            else
                warn("bad style word of view \"" + view.name + "\": 0");
        }
        return view;
    }

    // Handles the direct children of the root. Returning early leaves the context ignored, so
    // whatever is nested in a refused element goes unread. Except for includes, which form a list,
    // a repeated name or number replaces the earlier entry.
    void startTopLevel(std::string_view element, const Attributes& attributes, Context& context) {
        const std::string name = attributes.text("name");
        if (element == "Color") {
            if (name.empty()) return warn("colour without a name skipped");
            ThemeColorData color;
            ThemeColorValue value;
            readColorValue(attributes, value, "theme colour");
            color.color = value.color;
            color.scheme = attributes.text("scheme");
            if (attributes.has("number")) {
                std::int64_t number = 0;
                // parseInt lets through values such as 3000000000, so the signed range is checked
                // before the cast. The colour itself is kept when its number is bad.
                if (parseInt(attributes.text("number"), number) && number >= INT32_MIN && number <= INT32_MAX)
                    color.number = static_cast<std::int32_t>(number);
                else
                    warn("bad number of colour \"" + name + "\" skipped");
            }
            data.colors[name] = color;
        } else if (element == "Include") {
            const std::string url = attributes.text("url");
            if (url.rfind("resource:///", 0) == 0 ? isThemeRelativePath(url.substr(12))
                                                  : isThemeRelativePath(url))
                data.includes.push_back(url);
            else
                warn("include \"" + url +
                     "\" is neither a resource nor a path inside the theme's folder: skipped");
        } else if (element == "Font") {
            if (name.empty()) return warn("font without a name skipped");
            data.fonts[name].font = readFont(attributes, name);
        } else if (element == "Metric") {
            // A metric can have a number, a name or both, and is stored once under each.
            if (attributes.has("number")) {
                std::int64_t number = 0;
                if (!parseInt(attributes.text("number"), number) || number < INT32_MIN || number > INT32_MAX)
                    return warn("bad metric number skipped");
                data.numberedMetrics[static_cast<std::int32_t>(number)] = readMetric(attributes, name);
            }
            if (!name.empty()) data.metrics[name] = readMetric(attributes, name);
            if (name.empty() && !attributes.has("number")) warn("metric without a name or number skipped");
        } else if (element == "Image") {
            if (name.empty()) return warn("image without a name skipped");
            ThemeImageData image;
            image.path = attributes.text("path");
            if (!isThemeRelativePath(image.path))
                return warn("image \"" + name + "\": path \"" + image.path +
                            "\" is not inside the theme: left out");
            for (const std::string& frame : splitWords(attributes.text("frames")))
                image.frames.emplace_back(frame);
            if (image.frames.size() > 1024)
                return warn("image \"" + name + "\" has too many frames: left out");
            // Any orientation other than exactly "horizontal", a missing one included, means
            // vertical.
            image.vertical = attributes.text("orientation") != "horizontal";
            data.images[name] = std::move(image);
        } else if (element == "Palette") {
            if (name.empty()) return warn("palette without a name skipped");
            // Palettes are filled directly in the result, not in the context. Clearing makes a
            // repeated palette start afresh, and even an empty one gets an entry, which
            // mergeThemeData then leaves alone.
            data.palettes[name].clear();
            context.kind = Context::kPalette;
            context.name = name;
        } else if (element == "Cursor") {
            if (name.empty()) return warn("cursor without a name skipped");
            ThemeCursorData cursor;
            cursor.image = attributes.text("image");
            PointF hotSpot;
            if (attributes.has("hotspot")) {
                if (readPoint(attributes.text("hotspot"), hotSpot))
                    cursor.hotSpot =
                        Point(static_cast<std::int32_t>(hotSpot.x), static_cast<std::int32_t>(hotSpot.y));
                else
                    warn("bad hot spot of cursor \"" + name + "\": 0,0");
            }
            std::int64_t system = 0;
            // A number outside 0 to 999 is dropped without a warning and the cursor keeps 0.
            if (attributes.has("system") && parseInt(attributes.text("system"), system) && system >= 0 &&
                system < 1000)
                cursor.systemCursor = static_cast<std::int32_t>(system);
            data.cursors[name] = cursor;
        } else if (element == "Style") {
            if (name.empty()) return warn("style without a name skipped");
            context.kind = Context::kStyle;
            context.name = name;
            // The parent style is recorded by name only; nothing here checks that it exists or
            // follows the chain.
            context.style.inherit = attributes.text("inherit");
        } else if (element == "Form") {
            if (name.empty()) return warn("form without a name skipped");
            context.kind = Context::kForm;
            context.name = name;
            context.form = readView(attributes);
        } else {
            skip(element);
        }
    }

    // Adds an entry to the style on top of the stack. Duplicate keys are both kept, in order.
    // Every early return comes before the entry is added, so a refused entry leaves no trace.
    void startStyleEntry(std::string_view element, const Attributes& attributes, Context& context) {
        ThemeStyleEntry entry;
        entry.key = attributes.text("key");
        if (entry.key.empty())
            return warn("style entry \"" + std::string(element) + "\" without a key skipped");
        if (element == "Color") {
            entry.kind = ThemeStyleEntry::kColor;
            readColorValue(attributes, entry.color, "style colour");
        } else if (element == "Metric") {
            entry.kind = ThemeStyleEntry::kMetric;
            entry.metric = readMetric(attributes, entry.key);
        } else if (element == "Font") {
            entry.kind = ThemeStyleEntry::kFont;
            // A reference wins; face, size and style attributes beside it are not read.
            if (attributes.has("ref"))
                entry.fontReference = attributes.text("ref");
            else
                entry.font = readFont(attributes, entry.key);
        } else if (element == "Image") {
            entry.kind = ThemeStyleEntry::kImage;
            entry.image = attributes.text("ref");
            if (entry.image.empty()) return warn("style image \"" + entry.key + "\" without a ref skipped");
        } else if (element == "Gradient") {
            entry.kind = ThemeStyleEntry::kGradient;
            ThemeGradientData& gradient = entry.gradient;
            // Any other kind, or none, stays linear.
            if (attributes.text("kind") == "radial") gradient.kind = ThemeGradientData::kRadial;
            if (attributes.has("start") && !readPoint(attributes.text("start"), gradient.start))
                warn("bad gradient start of \"" + entry.key + "\": 0,0");
            if (attributes.has("end") && !readPoint(attributes.text("end"), gradient.end))
                warn("bad gradient end of \"" + entry.key + "\": 0,1");
            if (attributes.has("centre") && !readPoint(attributes.text("centre"), gradient.centre))
                warn("bad gradient centre of \"" + entry.key + "\": 0.5,0.5");
            if (attributes.has("radius") &&
                (!parseFloat(attributes.text("radius"), gradient.radius) || gradient.radius <= 0)) {
                warn("bad gradient radius of \"" + entry.key + "\": 0.5");
                // A radius such as -1 parses well and has already been stored, so the default must
                // be put back.
                gradient.radius = 0.5f;
            }
            std::vector<ThemeStyleEntry>& entries = stack.back().style.entries;
            // The entry has to be in the vector before its address is taken, as the local one is
            // moved from and ends with this method. The pointer holds while the gradient is open
            // because the style gets no further entries until then. The return avoids adding the
            // entry twice.
            entries.push_back(std::move(entry));
            context.kind = Context::kGradient;
            context.name = entries.back().key;
            context.gradient = &entries.back().gradient;
            return;
        } else {
            return skip(element);
        }
        stack.back().style.entries.push_back(std::move(entry));
    }

    ThemeData& data;
    std::vector<std::string>& warnings;
    const ThemeLimits& limits;
    std::deque<Context> stack; // references to its contexts stay valid while they are on it
    Conditions conditions;
    std::int32_t elementCount = 0;
    bool sawTheme = false;
    // Set only when the reader itself refuses the document; an error found by the parser leaves it
    // empty.
    std::string failure;
};

} // namespace

namespace {

// try_emplace leaves an existing entry untouched and does not move the value when the key is
// taken. Both parameters deduce the same Map, so only an rvalue compiles for from.
template <class Map>
void addMissing(Map& into, Map&& from) {
    for (auto& entry : from)
        into.try_emplace(entry.first, std::move(entry.second));
}

} // namespace

// Entries are taken whole: a style present in both is not combined key by key. With several parts,
// the one merged first wins over later ones. The name and the include list of data stay as they
// are.
void mergeThemeData(ThemeData& data, ThemeData&& part) {
    addMissing(data.colors, std::move(part.colors));
    addMissing(data.fonts, std::move(part.fonts));
    addMissing(data.metrics, std::move(part.metrics));
    addMissing(data.numberedMetrics, std::move(part.numberedMetrics));
    addMissing(data.images, std::move(part.images));
    addMissing(data.palettes, std::move(part.palettes));
    addMissing(data.cursors, std::move(part.cursors));
    addMissing(data.styles, std::move(part.styles));
    addMissing(data.forms, std::move(part.forms));
}

bool isThemeRelativePath(const std::string& path) {
    // A slash at the end is refused here; every other empty component is caught in the loop.
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::size_t start = 0;
    // Each round checks one component. For "a/b" these are "a" and "b", then start is 4, past the
    // size of 3, and the loop ends. "a/../b" fails in the second round, while a name like "a..b"
    // passes.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        // Refusing colons rules out drive letters and URL schemes. The unsigned cast is needed
        // where char is signed: bytes of non-ASCII UTF-8 would be negative there and count as
        // control characters.
        for (const char c : component)
            if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
        start = end + 1;
    }
    return true;
}

bool readThemeDocument(IStream& stream, ThemeData& data, std::string& error,
                       std::vector<std::string>& warnings, const ThemeLimits& limits) {
    // These come before the reader, which refers to them, so they are destroyed after it.
    ThemeData result;
    std::vector<std::string> found;
    auto reader = makeRef<ThemeReader>(result, found, limits);
    auto parser = adoptRef(ZorvCreateXmlParser());
    parser->setHandler(reader.get());
    // The parser watches depth and size, the reader the number of elements. The limit on
    // inheritance is not used while reading.
    parser->setLimits(limits.maxDepth, limits.maxBytes);
    const tresult parsed = parser->parse(&stream);
    // The parser lets go of the reader before either is released.
    parser->setHandler(nullptr);
    // A parse can succeed without a theme, for example when conditions exclude the root element,
    // so completeness is checked as well.
    if (parsed != kResultOk || !reader->complete()) {
        // The reader's own reason comes first because it is more precise than the parser's; the
        // fixed text covers the case where neither has one.
        error = !reader->getFailure().empty() ? reader->getFailure() : utf8Of(parser->getErrorMessage());
        if (error.empty()) error = "not a theme document";
        return false;
    }
    data = std::move(result);
    // Warnings are appended to what the caller already has, and only on success; those of a
    // refused document are dropped.
    warnings.insert(warnings.end(), found.begin(), found.end());
    return true;
}

} // namespace tz
