// The stock text controls: the text editor (a string or text-model parameter edited in place), the text
// box (any parameter's text form on one line) and the text view (a string or text-model parameter shown).
#pragma once

#include "foundation/objects/core/String.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

/** Editing: the focus (a press, or ZorvSetFocusView) starts an edit of the parameter's text with the caret
    at the end; text-input records insert at the caret, replacing the selection; Backspace, Delete, Left,
    Right, Home and End edit and move (with Shift the selection follows); the zoom key with A selects all,
    with C, X and V copies, cuts and pastes through the clipboard. Return, Enter (keys 3, 4) and the loss of
    the focus commit: a changed text sets the parameter (its fromString with update) in one edit; Escape
    (key 9) cancels. Disabled or read-only parameters are shown, never edited.

    Option word (view property 3, the first style word in the low half):
    - bit 3 (0x8): several lines: the text breaks at its line ends and is drawn line under line.
    - bit 32 (0x1 of the second word): a press places the caret under the pointer (else at the end).
    - bit 46 (0x4000 of the second word): the focus selects the whole text, so typing replaces it.
    - bit 48 (0x10000 of the second word): input field: text being composed by an input method is shown
      in a field along the bottom edge instead of at the caret.
    The lyrics display's editor uses 0x0000400100000008, with bit 48 while its input field is shown.

    Its class record carries kInlineClassID (set by registerStockControls): an item view that opens it for
    a press lets it lie over the row and continue that press. When the user ends an edit (Return, Enter,
    Escape or the loss of the focus) the control signals kEditEnded at once, with 1 for a commit and 0
    for a cancel, so whoever shows it as an editor can close it. */
class TextEditor : public StockControl {
    DECLARE_CLASS(TextEditor, StockControl)
public:
    static constexpr UID kClassID{0x49292662, 0xD30F, 0x4C11, 0xBA, 0x7B, 0xAF, 0x41, 0x77, 0xCC, 0x17, 0xAB};
    static constexpr const char* kFormClass = "TextEditor";
    /** The class an editor reports when it can continue, inline, the press that opened it. */
    static constexpr UID kInlineClassID{0x3D2770D5, 0x7C36, 0x40E9, 0xB7, 0xCC, 0x27,
                                        0x79,       0xB3,   0x7D,   0x32, 0x7E};
    static constexpr const char* kEditEnded = "editEnded";

    static constexpr std::uint64_t kMultiLine = 0x8;
    static constexpr std::uint64_t kPressPlacesCaret = std::uint64_t{1} << 32;
    static constexpr std::uint64_t kSelectAllOnFocus = std::uint64_t{1} << 46;
    static constexpr std::uint64_t kInputField = std::uint64_t{1} << 48;
    /** Longer texts are not taken (input that would pass it is refused whole). */
    static constexpr std::size_t kMaxText = 1 << 20;

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;

    bool isEditing() const TZ_REQUIRES(theMainThread) { return editing; }
    /** The text shown: the edited text while editing, else the parameter's. */
    std::string getText() const TZ_REQUIRES(theMainThread);
    /** Caret and selection anchor, byte offsets into the edited text. */
    std::size_t getCaret() const TZ_REQUIRES(theMainThread) { return caret; }
    std::size_t getAnchor() const TZ_REQUIRES(theMainThread) { return anchor; }
    /** The composition an input method shows so far (not part of the text). */
    const std::string& getComposition() const TZ_REQUIRES(theMainThread) { return composition; }

    /** Starts an edit of the parameter's text; false when the parameter cannot be edited. */
    bool beginTextEdit() TZ_REQUIRES(theMainThread);
    /** Sets the parameter from the edited text when it changed, in one edit, and ends editing. */
    void commit() TZ_REQUIRES(theMainThread);
    /** Ends editing without setting anything. */
    void cancel() TZ_REQUIRES(theMainThread);
    /** Replaces the selection with text (valid UTF-8), caret after it; false when refused. */
    bool insert(std::string_view text) TZ_REQUIRES(theMainThread);

    bool handleEvent(GUIEvent& event) override;
    bool onFocus(GUIEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;

protected:
    std::uint64_t getOptions() const;
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    bool stepsOnInput() const override { return false; }
    void parameterChanged() override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
    /** The parameter's current text. */
    std::string parameterText() const TZ_REQUIRES(theMainThread);
    /** The caret offset nearest a point of the view (the measured width of each prefix). */
    std::size_t offsetAt(const Point& where) TZ_REQUIRES(theMainThread);

private:
    friend class TextPressHandler;

    void moveCaret(std::size_t to, bool extend) TZ_REQUIRES(theMainThread);
    void deleteSelection() TZ_REQUIRES(theMainThread);
    void onTextInput(const TextInputEvent& event) TZ_REQUIRES(theMainThread);
    /** Tells the observers that the user ended an edit. */
    void signalEditEnded(bool committed);

    bool editing TZ_GUARDED_BY(theMainThread) = false;
    std::string buffer TZ_GUARDED_BY(theMainThread);
    std::size_t caret TZ_GUARDED_BY(theMainThread) = 0;
    std::size_t anchor TZ_GUARDED_BY(theMainThread) = 0;
    std::string composition TZ_GUARDED_BY(theMainThread);
};

/** One line of any parameter's text form (a number is typed as text too); commits through the
    parameter's fromString. */
class TextBox : public TextEditor {
    DECLARE_CLASS(TextBox, TextEditor)
public:
    static constexpr UID kClassID{0xCFD3242E, 0x7BC8, 0x4D42, 0x98, 0xB7, 0xBD, 0x1A, 0xDF, 0x75, 0x5E, 0xCC};
    static constexpr const char* kFormClass = "TextBox";

    using TextEditor::TextEditor;

    bool accepts(IParameter& parameter) const override;
};

/** Shows a string or text-model parameter's text, line under line; takes no input. */
class TextView : public StockControl {
    DECLARE_CLASS(TextView, StockControl)
public:
    static constexpr UID kClassID{0xC4D27FC9, 0xFA79, 0x422F, 0x8F, 0x1A, 0x97, 0xE5, 0xC8, 0xC0, 0x8A, 0x66};
    static constexpr const char* kFormClass = "TextView";

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;

protected:
    bool stepsOnInput() const override { return false; }
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

} // namespace tz
