// ChannelColorView: the strip's colour view, tinted by the channel's host colour while the host's option
// "colorizeChannels" is on; the option redraws it only when it really changes, a new colour or selection
// always.
#pragma once

#include "framework/controls/colors/ColorizedView.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class DAWChannel;

class ChannelColorView : public ColorizedView {
public:
    /** Selection from the channel's "selected", colour from its "color"; colorize as the mixer's option. */
    ChannelColorView(const Rect& size, DAWChannel* channel);
    ~ChannelColorView() override;

    /** Reads the option again; a change is kept and the whole view invalidated. */
    void refresh() override;
    bool isColorizing() const override { return colorize; }
    /** A "changed" of the colour or the selection: as the base view (which refreshes), then redrawn whether
        or not the option changed. */
    void notify(ISubject* subject, IMessage& message) override;

    /** The mixer's option of channel (false without a mixer). */
    static bool readColorize(const DAWChannel* channel);

private:
    ObjectRef<DAWChannel> channel;
    bool colorize = false;
};

} // namespace tz
