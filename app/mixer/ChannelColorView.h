// ChannelColorView: the strip's colour view, tinted by the channel's host colour while the host's option
// "colorizeChannels" is on; it redraws only when that option really changes.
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

    /** The mixer's option of channel (false without a mixer). */
    static bool readColorize(const DAWChannel* channel);

private:
    ObjectRef<DAWChannel> channel;
    bool colorize = false;
};

} // namespace tz
