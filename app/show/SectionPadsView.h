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

    /** The pad at x (view coordinates), from 0, or -1 between or beyond the pads. */
    std::int32_t padAt(std::int32_t x) const;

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

    /** Calls "locate" of the section under x with immediately; false when there is none. */
    bool locateAt(std::int32_t x, bool immediately);
    void invalidateAll();
};

} // namespace tz
