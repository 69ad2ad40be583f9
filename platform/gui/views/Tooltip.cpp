// The tooltip object: a passive popup layer with one line of text near the pointer.
#include "platform/gui/views/Tooltip.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tz {
namespace {

constexpr std::int32_t kPadding = 4;
constexpr Point kOffset{12, 18}; // below and right of the pointer, clear of the cursor
constexpr Color kBackColor{255, 255, 225};
constexpr Color kBorderColor{118, 118, 118};
constexpr Color kTextColor{0, 0, 0};

// The popup's content. Tooltip writes both fields directly and nothing here reacts to the change,
// so the writer must lay out and invalidate afterwards, which Tooltip::refresh does.
class TooltipView final : public NativeView {
public:
    std::string text TZ_GUARDED_BY(theMainThread);
    Font font TZ_GUARDED_BY(theMainThread);

protected:
    void drawContent(const ViewEvent& event) override TZ_REQUIRES(theMainThread) {
        if (!event.port) return;
        const Rect size = getSize();
        const RectF box(0, 0, float(size.width()), float(size.height()));
        event.port->fillRect(box, Brush(kBackColor));
        event.port->drawRect(box, Pen(kBorderColor));
        // Only the sides are inset here; the vertical margin comes from the extra height place()
        // adds, split by the centring.
        const RectF inside(kPadding, 0, box.right - kPadding, box.bottom);
        event.port->drawText(text, inside, font, Brush(kTextColor), kAlignLeft | kAlignVCenter);
    }
};

class Tooltip final : public Counted<ITooltip> {
public:
    Tooltip() : view(makeRef<TooltipView>()) { view->font = ZorvGetGraphicsHelper().getDefaultFont(); }
    ~Tooltip() override { hide(); }

    bool isAvailable() const override { return true; }
    void construct(IView* target, IUnknown*) override {
        TZ_ASSERT_MAIN_THREAD();
        // Closes the popup while the old host is still set, as it lies in that host's window. Text
        // and position carry over to the new target.
        hide();
        host.assign(NativeView::from(target));
    }
    void setText(const char* utf8) override {
        TZ_ASSERT_MAIN_THREAD();
        // Outside text may reach here (item titles, file names): valid UTF-8, one line, bounded.
        std::string next = textcodec::toValidUtf8(utf8 ? std::string_view(utf8) : std::string_view());
        // Each replaced character is a single ASCII byte, which never occurs inside a multi-byte
        // UTF-8 sequence, so the text stays valid. The length stays too: "a\r\nb" becomes "a", two
        // spaces, "b".
        std::replace_if(
            next.begin(), next.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; }, ' ');
        if (next.size() > static_cast<std::size_t>(TooltipTiming::kMaxTextLength)) {
            // next[cut] is the first byte to be dropped. While it is a continuation byte
            // (10xxxxxx) the cut moves back to the lead byte, so the whole character goes: one
            // occupying bytes 4095 to 4097 moves the cut from 4096 to 4095.
            std::size_t cut = TooltipTiming::kMaxTextLength;
            while (cut > 0 && (static_cast<unsigned char>(next[cut]) & 0xC0) == 0x80)
                --cut;
            next.resize(cut);
        }
        if (next == view->text) return;
        view->text = std::move(next);
        refresh();
    }
    const char* getText() const override {
        TZ_ASSERT_MAIN_THREAD();
        return view->text.c_str();
    }
    void setPosition(const Point& point) override {
        TZ_ASSERT_MAIN_THREAD();
        position = point;
        refresh();
    }
    void show() override {
        TZ_ASSERT_MAIN_THREAD();
        // Showing twice does nothing; a new text or position reaches an open popup through
        // refresh() instead.
        if (isShown() || !host || view->text.empty()) return;
        NativeView* root = host->rootView();
        if (!root->windowState()) return;
        ZorvShowPopup(static_cast<IView*>(root), static_cast<IView*>(view.get()), place(), kPopupPassive);
    }
    void hide() override {
        TZ_ASSERT_MAIN_THREAD();
        if (isShown()) ZorvClosePopup(static_cast<IView*>(view.get()), 0);
    }
    bool isShown() const override {
        TZ_ASSERT_MAIN_THREAD();
        // The view's own layer state is the only record of being shown, so there is no separate
        // flag to keep in step.
        return view->isLayer();
    }
    void refresh() override {
        TZ_ASSERT_MAIN_THREAD();
        if (!isShown()) return;
        // The popup is a child of the root view it was opened on. Once the host sits under another
        // root, or the text is emptied, it closes rather than follow.
        if (view->text.empty() || !host || host->rootView() != view->parentView()) {
            hide();
            return;
        }
        const Rect root = host->rootView()->getSize();
        // Flags 0 leave out kSizeAnnounce, so the new size is set quietly.
        view->setSize(ZorvClampPopupRect(place(), root.width(), root.height()), 0);
        view->invalidate(Rect(0, 0, view->getSize().width(), view->getSize().height()));
    }

private:
    // Needs a host; both callers check for one first. Fractions round up so the text is not cut:
    // text measuring 80.2 by 14.5 gives 81 + 8 = 89 by 15 + 4 = 19, and a target at window point
    // (100, 50) puts the corner at (112, 68).
    Rect place() const TZ_REQUIRES(theMainThread) {
        const RectF text = ZorvGetGraphicsHelper().measureText(view->text, view->font);
        const auto width = static_cast<std::int32_t>(std::ceil(text.right - text.left)) + 2 * kPadding;
        const auto height = static_cast<std::int32_t>(std::ceil(text.bottom - text.top)) + kPadding;
        const Point at = host->viewToWindow(position);
        return Rect::fromSize(at.x + kOffset.x, at.y + kOffset.y, width, height);
    }

    ObjectRef<TooltipView> view;
    ObjectRef<NativeView> host TZ_GUARDED_BY(theMainThread);
    Point position TZ_GUARDED_BY(theMainThread);
};

} // namespace

ITooltip* ZorvCreateTooltip() { return new Tooltip; }

} // namespace tz
