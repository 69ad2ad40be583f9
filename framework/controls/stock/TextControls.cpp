/*
 * Shows and edits parameters as text. While an edit runs, TextEditor works on its own UTF-8
 * buffer, with caret and anchor as byte offsets into it; keys, text input and presses change only
 * these. commit writes the buffer to the parameter in one gesture, and cancel throws it away.
 * Drawing takes the buffer during an edit and the parameter's text otherwise. TextBox is the same
 * editor for more kinds of parameter, and TextView draws a text without editing it.
 */
#include "framework/controls/stock/TextControls.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(TextEditor, StockControl, "TextEditor");
DEFINE_CLASS_ABSTRACT(TextBox, TextEditor, "TextBox");
DEFINE_CLASS_ABSTRACT(TextView, StockControl, "TextView");

namespace {

// Shared by the drawing code and offsetAt. Both must use the same inset, or a press would place
// the caret beside the character it hit.
constexpr float kPadding = 3;
/** Past this length a press puts the caret at the end rather than measuring every prefix. */
constexpr std::size_t kMaxMeasured = 4096;

// True for the bytes 0x80 to 0xBF, which in UTF-8 only continue a character. In "é", stored as C3
// A9, the second byte is one.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves by whole code points: in "aé", offset 1 leads to 3, never to 2. A letter followed by a
// separate combining mark counts as two stops.
std::size_t nextBoundary(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && isContinuation(text[at]))
        ++at;
    return at;
}

// The counterpart of nextBoundary: in "aé", offset 3 first falls on the byte A9 at 2, which
// continues a character, and so goes on to 1.
std::size_t previousBoundary(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(text[at]))
        --at;
    return at;
}

bool isTextParameter(IParameter& parameter) {
    if (parameter.getType() == IParameter::kStringType) return true;
    ObjectRef<ITextModelProvider> provider = adoptRef(tz::queryInterface<ITextModelProvider>(&parameter));
    return provider != nullptr;
}

// The lines are views into text, not copies, so text must outlive them; offsetAt also relies on
// this to get a line's offset from its address. The result has at least one line, and "a\n" gives
// two, the second empty. Without multiLine a line break stays inside the single line.
std::vector<std::string_view> linesOf(std::string_view text, bool multiLine) {
    std::vector<std::string_view> lines;
    if (!multiLine) {
        lines.push_back(text);
        return lines;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

/** Draws the lines of text from the top left of box, one line height apart. */
void drawLines(IGraphicsPort& port, std::string_view text, bool multiLine, const RectF& box, const Font& font,
               const Brush& brush) {
    const float height = std::max(1.0f, port.measureText("Ag", font).height());
    // Several lines start at the top of the box; a single line is centred in its height.
    float top = multiLine ? box.top : box.top + (box.height() - height) / 2;
    for (std::string_view line : linesOf(text, multiLine)) {
        // Stops at the first line that would start below the box. A line that starts inside it and
        // runs over the edge is still drawn.
        if (top > box.bottom) break;
        port.drawText(line, RectF(box.left, top, box.right, top + height), font, brush, 0);
        top += height;
    }
}

} // namespace

/** A press focuses the editor and, with the option, places the caret. The editor takes the focus rather
    than being given it quietly by the press: the window system's text input is on only for a view that
    took it, and only such a view hears that it lost it (which ends the edit). */
class TextPressHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        auto* editor = static_cast<TextEditor*>(getStockControl());
        if (!editor || !editor->canEdit()) return;
        // The edit begins before the focus is taken, so the focus event finds it running and does
        // not load the buffer again. The caret is placed last because beginTextEdit sets caret and
        // anchor itself, and offsetAt needs a running edit to measure.
        if (!editor->isEditing()) editor->beginTextEdit();
        ZorvSetFocusView(editor->getView());
        if (editor->getOptions() & TextEditor::kPressPlacesCaret)
            editor->moveCaret(editor->offsetAt(first.position), false);
    }
    // The anchor stays where the press put it while the caret follows the pointer, so a drag
    // selects. Once the edit has ended, further moves change nothing.
    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* editor = static_cast<TextEditor*>(getStockControl());
        if (!editor || !editor->isEditing() || !(moveFlags & kMoveMoved)) return true;
        if (editor->getOptions() & TextEditor::kPressPlacesCaret)
            editor->moveCaret(editor->offsetAt(current.position), true);
        return true;
    }
};

// TextEditor

bool TextEditor::accepts(IParameter& parameter) const { return isTextParameter(parameter); }

std::uint64_t TextEditor::getOptions() const {
    const PackedOption option = PackedOption::read(getView());
    // The second style word forms the upper 32 bits: words 1 and 1 give 0x100000001. It is widened
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t{option.second} << 32) | option.first;
}

std::string TextEditor::parameterText() const {
    if (!param) return {};
    String text;
    param->getString(text);
    return text.toUTF8();
}

std::string TextEditor::getText() const { return editing ? buffer : parameterText(); }

// Loads the parameter's text afresh, so calling this during an edit would lose what was typed;
// callers check editing first.
bool TextEditor::beginTextEdit() {
    if (!canEdit()) return false;
    buffer = parameterText();
    // The caret steps and deletions below assume valid UTF-8, and insert keeps the buffer within
    // kMaxText, so a text that breaks either rule is not opened for editing.
    if (buffer.size() > kMaxText || !textcodec::isValidUtf8(buffer)) {
        buffer.clear();
        return false;
    }
    editing = true;
    caret = buffer.size();
    // The selection is whatever lies between anchor and caret. With the anchor at 0 and the caret
    // at the end the whole text is selected; with both equal nothing is.
    anchor = (getOptions() & kSelectAllOnFocus) ? 0 : caret;
    composition.clear();
    invalidateAll();
    return true;
}

void TextEditor::commit() {
    if (!editing) return;
    // Cleared before the parameter is written, so the change that setText causes is shown from the
    // parameter, and a second commit, for instance when the focus goes, returns at once.
    editing = false;
    composition.clear();
    const std::string text = std::move(buffer);
    // A string that was moved from holds an unspecified value, so it is emptied explicitly.
    buffer.clear();
    invalidateAll();
    // An unchanged text begins no gesture, so simply entering and leaving the editor neither
    // touches the parameter nor reports to its controller.
    if (!canEdit() || text == parameterText()) return;
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setText(gesture, String::fromUTF8(text));
    endGesture(gesture);
}

// The parameter needs no restoring, as typing never reached it; only the buffer and the
// composition are dropped.
void TextEditor::cancel() {
    if (!editing) return;
    editing = false;
    buffer.clear();
    composition.clear();
    invalidateAll();
}

// Works with caret and anchor in either order and erases nothing when they are equal. Both end at
// the start of the gap, so neither points past the shortened buffer. Redrawing is left to the
// caller.
void TextEditor::deleteSelection() {
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    buffer.erase(from, to - from);
    caret = anchor = from;
}

bool TextEditor::insert(std::string_view text) {
    if (!editing || !textcodec::isValidUtf8(text)) return false;
    const std::size_t selected = std::max(caret, anchor) - std::min(caret, anchor);
    // Counts the length as it will be once the selection is replaced, and does so before anything
    // is deleted. A text that does not fit is refused whole, with buffer and selection untouched.
    if (buffer.size() - selected + text.size() > kMaxText) return false;
    deleteSelection();
    buffer.insert(caret, text);
    caret = anchor = caret + text.size();
    invalidateAll();
    return true;
}

// Limits the offset to the buffer but does not check that it falls between two characters; callers
// pass an end of the text or an offset from the boundary functions or offsetAt.
void TextEditor::moveCaret(std::size_t to, bool extend) {
    caret = std::min(to, buffer.size());
    if (!extend) anchor = caret;
    invalidateAll();
}

// Gives the byte offset in the buffer nearest to a point of the view. Without a running edit, a
// view or a port to measure with, it answers the end of the buffer.
std::size_t TextEditor::offsetAt(const Point& where) {
    if (!editing || buffer.size() > kMaxMeasured || !getView()) return buffer.size();
    const std::uint64_t options = getOptions();
    // The line under the point, then the prefix whose width is nearest.
    ObjectRef<IBitmap> scratch = adoptRef(ZorvCreateBitmap(1, 1, kBitmapARGB32, 1));
    ObjectRef<IGraphicsPort> port = adoptRef(scratch ? scratch->createPort() : nullptr);
    if (!port) return buffer.size();
    const Font font = VisualStyle::getTextFont(getVisualStyle());
    const float height = std::max(1.0f, port->measureText("Ag", font).height());
    std::size_t lineStart = 0;
    std::string_view line = buffer;
    if (options & kMultiLine) {
        const auto lines = linesOf(buffer, true);
        // A point above the text takes the first line and one below it the last. With a line
        // height of 16, y = 40 gives (40 - 3) / 16 = 2.3 and so index 2, the third line. Clamping
        // before the cast keeps negative values out of the unsigned type.
        const auto index = static_cast<std::size_t>(
            std::clamp((where.y - kPadding) / height, 0.0f, static_cast<float>(lines.size() - 1)));
        line = lines[index];
        lineStart = static_cast<std::size_t>(line.data() - buffer.data());
    }
    const float x = static_cast<float>(where.x) - kPadding;
    std::size_t best = 0;
    // Starts with the empty prefix, whose width is 0. For prefix widths 8 and 16 and x = 11 the
    // distances are 11, 3 and 5, so the caret goes after the first character. A tie keeps the
    // earlier offset.
    float bestDistance = std::abs(x);
    // On an empty line nextBoundary gives 0, so the loop does not run and the caret goes to the
    // start of the line.
    for (std::size_t at = nextBoundary(line, 0); at <= line.size() && at > 0;) {
        const float width = port->measureText(line.substr(0, at), font).width();
        if (std::abs(width - x) < bestDistance) {
            bestDistance = std::abs(width - x);
            best = at;
        }
        if (at == line.size()) break;
        at = nextBoundary(line, at);
    }
    return lineStart + best;
}

void TextEditor::onTextInput(const TextInputEvent& event) {
    if (!canEdit()) return;
    if (!editing && !beginTextEdit()) return;
    const std::string_view text(event.text ? event.text : "",
                                static_cast<std::size_t>(std::max(0, event.length)));
    // Text still being composed is kept apart from the buffer and replaced by each such event; it
    // enters the buffer only when it arrives as final input. A composition that is not valid UTF-8
    // or is too long shows as empty.
    if (event.type == TextInputEvent::kCompose) {
        composition =
            textcodec::isValidUtf8(text) && text.size() <= kMaxText ? std::string(text) : std::string();
        invalidateAll();
        return;
    }
    composition.clear();
    insert(text);
}

bool TextEditor::handleEvent(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.eventClass == kTextInputEvent) {
        onTextInput(static_cast<TextInputEvent&>(event));
        // Text input is consumed only while the control can be edited; otherwise it is left
        // unhandled.
        return canEdit();
    }
    return StockControl::handleEvent(event);
}

// The message carries 1 for a committed edit and 0 for a cancelled one. It is sent after commit or
// cancel, so a receiver finds the editor no longer editing.
void TextEditor::signalEditEnded(bool committed) {
    Message ended{MutableCString(kEditEnded), Variant(std::int32_t(committed ? 1 : 0))};
    signal(ended);
}

bool TextEditor::onFocus(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.type == FocusEvent::kGained) {
        if (!editing) beginTextEdit();
    } else if (editing) {
        commit();
        signalEditEnded(true);
    }
    return true;
}

bool TextEditor::onKeyDown(KeyEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!editing) {
        // A key other than Escape starts an edit and is then handled below in the same call, so
        // Backspace on an idle editor already deletes. Escape has nothing to cancel here and is
        // left to others.
        if (!canEdit() || event.keyCode == kKeyEscape) return false;
        if (!beginTextEdit()) return false;
    }
    const bool extend = (event.keys & kShiftKey) != 0;
    switch (event.keyCode) {
    case kKeyReturn:
    case kKeyEnter:
        commit();
        signalEditEnded(true);
        return true;
    case kKeyEscape:
        cancel();
        signalEditEnded(false);
        return true;
    case kKeyLeft:
        // Without Shift, a selection collapses to its edge instead of the caret moving one
        // character on: with anchor 2 and caret 5, Left goes to 2 and Right to 5.
        moveCaret(!extend && caret != anchor ? std::min(caret, anchor) : previousBoundary(buffer, caret),
                  extend);
        return true;
    case kKeyRight:
        moveCaret(!extend && caret != anchor ? std::max(caret, anchor) : nextBoundary(buffer, caret), extend);
        return true;
    case kKeyHome:
        moveCaret(0, extend);
        return true;
    case kKeyEnd:
        moveCaret(buffer.size(), extend);
        return true;
    case kKeyBackspace:
        // With nothing selected, the anchor is moved back by one character, so that character
        // becomes the selection and is deleted like any other. At the start of the text this
        // erases nothing. Delete does the same in the other direction.
        if (caret == anchor) anchor = previousBoundary(buffer, caret);
        deleteSelection();
        invalidateAll();
        return true;
    case kKeyDelete:
        if (caret == anchor) anchor = nextBoundary(buffer, caret);
        deleteSelection();
        invalidateAll();
        return true;
    case kKeyCharacter: {
        // The comparison is exact: the command key together with another key of kModifierMask is
        // no shortcut here.
        if ((event.keys & kModifierMask) != kCommandKey) return false; // typing comes as text input
        const char32_t c = event.character | 0x20;                     // either case
        const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
        if (c == U'a') {
            anchor = 0;
            moveCaret(buffer.size(), true);
            return true;
        }
        // Without a selection, copy and cut fall through and are left unhandled, so the clipboard
        // keeps what it held.
        if ((c == U'c' || c == U'x') && from != to) {
            const String selected = String::fromUTF8(std::string_view(buffer).substr(from, to - from));
            ZorvGetClipboard().setText(selected.getText());
            if (c == U'x') {
                deleteSelection();
                invalidateAll();
            }
            return true;
        }
        if (c == U'v') {
            ObjectRef<IString> text = adoptRef(ZorvGetClipboard().getText());
            // Pasting goes through insert and so meets the same length and UTF-8 checks as typing.
            // The key counts as handled even if nothing was inserted.
            if (text) insert(String(text.get(), false).toUTF8());
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

UserControl::MouseHandler* TextEditor::makeHandler(bool touch) { return new TextPressHandler(this, touch); }

void TextEditor::parameterChanged() {
    // An edit keeps its own text; the parameter's shows again once it ends.
    if (editing && !canEdit()) cancel();
    StockControl::parameterChanged();
}

void TextEditor::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const bool multiLine = (getOptions() & kMultiLine) != 0;
    const bool field = (getOptions() & kInputField) != 0;
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(30, 30, 34))));
    port.drawRect(RectF(bounds), Pen(styleColor("framecolor", Color(110, 110, 118))));
    const Font font = VisualStyle::getTextFont(getVisualStyle());
    const Brush text(styleColor("textcolor", Color(236, 236, 240)));
    const float lineHeight = std::max(1.0f, port.measureText("Ag", font).height());
    RectF box(bounds.left + kPadding, bounds.top + kPadding, bounds.right - kPadding,
              bounds.bottom - kPadding);
    // With the input field, the lowest line of the control is set aside for text being composed,
    // and the buffer's text gets the room above it.
    if (field) box.bottom -= lineHeight + kPadding;
    const std::string shown = getText();
    // The highlight is drawn for a single line only, and before the text so that the characters
    // lie on top of it.
    if (editing && caret != anchor && !multiLine) {
        const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
        const float x0 = box.left + port.measureText(std::string_view(shown).substr(0, from), font).width();
        const float x1 = box.left + port.measureText(std::string_view(shown).substr(0, to), font).width();
        const float top = box.top + (box.height() - lineHeight) / 2;
        port.fillRect(RectF(x0, top, x1, top + lineHeight),
                      Brush(styleColor("hilitecolor", Color(86, 140, 220))));
    }
    std::string withComposition = shown;
    // The composition is put in at the caret in a copy made for drawing; the buffer itself stays
    // as it was.
    if (editing && !field && !composition.empty()) withComposition.insert(caret, composition);
    drawLines(port, withComposition, multiLine, box, font, text);
    if (editing) {
        // The caret: on its line, after the text before it.
        std::string_view before =
            std::string_view(withComposition).substr(0, caret + (field ? 0 : composition.size()));
        float top = multiLine ? box.top : box.top + (box.height() - lineHeight) / 2;
        if (multiLine) {
            const std::size_t lineStart = before.rfind('\n');
            // Each line break before the caret moves it one line down, and only the text after the
            // last break counts for x. In "ab\ncd" with the caret at 4, the text before it is
            // "ab\nc": one line down, after the width of "c".
            top += lineHeight * static_cast<float>(std::count(before.begin(), before.end(), '\n'));
            if (lineStart != std::string_view::npos) before = before.substr(lineStart + 1);
        }
        const float x = box.left + port.measureText(before, font).width();
        port.fillRect(RectF(x, top, x + 1, top + lineHeight), text);
    }
    if (field) {
        const RectF input(bounds.left + kPadding, box.bottom + kPadding, bounds.right - kPadding,
                          bounds.bottom - kPadding);
        port.drawRect(input, Pen(styleColor("framecolor", Color(110, 110, 118))));
        port.drawText(composition, input, font, text, 0x10);
    }
}

// TextBox

bool TextBox::accepts(IParameter& parameter) const {
    // Takes numbers and other values as well as texts, as the editor needs only the parameter's
    // own conversion to and from a string; images and commands are ruled out.
    return parameter.getType() != IParameter::kImageType && parameter.getType() != IParameter::kCommandType;
}

// TextView

bool TextView::accepts(IParameter& parameter) const { return isTextParameter(parameter); }

// Splits at line breaks but neither wraps nor scrolls, so lines that start below the box are not
// shown. Without a parameter only the background is drawn.
void TextView::drawControl(IGraphicsPort& port, const Rect& bounds) {
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(30, 30, 34))));
    if (!param) return;
    String text;
    param->getString(text);
    const RectF box(bounds.left + kPadding, bounds.top + kPadding, bounds.right - kPadding,
                    bounds.bottom - kPadding);
    drawLines(port, text.toUTF8(), true, box, VisualStyle::getTextFont(getVisualStyle()),
              Brush(styleColor("textcolor", Color(236, 236, 240))));
}

} // namespace tz
