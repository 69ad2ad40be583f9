// SectionPadsView: the sections of the current set-list item as a row of pads in their colours, the one
// playing, the one chosen to jump to and the one next to play framed. A press or tap asks the host to go
// to the section at the next opportunity, a double click or double tap at once.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class DAWSectionList;
class DAWShowTransport;

class SectionPadsView : public UserControl {
    DECLARE_CLASS(SectionPadsView, UserControl)
public:
    /** Retains and observes the list, and observes its transport while both live. */
    explicit SectionPadsView(DAWSectionList* sections = nullptr, const Rect& size = Rect());
    SectionPadsView(const SectionPadsView&) = delete;
    SectionPadsView& operator=(const SectionPadsView&) = delete;
    ~SectionPadsView() override;

    /** Pads at least this high: a higher view stacks them in rows. */
    static constexpr std::int32_t kPadHeight = 40;

    /** The place of pad index among count in a view of size: as many rows of kPadHeight as fit (at least
        one, at most count), the pads in order along the rows, the rows shared out evenly. */
    static Rect padBox(std::int32_t index, std::int32_t count, const Rect& size);
    /** The pad at where (view coordinates), from 0, or -1 beyond the pads. */
    std::int32_t padAt(Point where) const;

    void draw(const ViewEvent& event) override;
    /** A press locates the section under it: the first click at the next opportunity, a second at once. */
    bool onMouseDown(MouseEvent& event) override;
    /** A tap locates the section under it at the next opportunity, a double tap at once. */
    bool onGesture(GestureEvent& event) override;
    void onAttached(IUnknown* parent) override;
    /** A new set of sections, or a new current section or jump target, redraws the pads. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<DAWSectionList> sections;
    WeakRef<DAWShowTransport> transport;

    /** Calls "locate" of the section under where with immediately; false when there is none. */
    bool locateAt(Point where, bool immediately);
    void invalidateAll();
};

} // namespace tz
