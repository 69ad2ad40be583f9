// DAWObjectPanner: the mirror of a host object panner plug-in: the object's x, y and z, its size and the
// spread of a stereo input, turned into the handles of the spatial object pan displays and back.
#pragma once

#include "audio/displays/panners/SpatialObjectPanner.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWAudioPanner;

class DAWObjectPanner : public Implements<ZadavuComponent, ISpatialObjectPanner> {
    DECLARE_CLASS(DAWObjectPanner, ZadavuComponent)
public:
    /** Host parameter tags (positions in the model's list). */
    enum Tag : std::int32_t { kXTag = 0, kYTag = 1, kZTag = 2, kSizeTag = 3, kSpreadTag = 4, kSnapTag = 5 };

    explicit DAWObjectPanner(const String& name = String());
    DAWObjectPanner(const DAWObjectPanner& other);
    DAWObjectPanner& operator=(const DAWObjectPanner&) = delete;
    ~DAWObjectPanner() override;

    Object* clone() const override;

    /** notifyController on every own parameter, an angle formatter on "spread", then the base's. */
    tresult initialize(IUnknown* context) override;
    /** A change of an own parameter: "spatialObjectChanged" to the displays. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "PanViewXY", "PanViewXZ", "PanViewXYMicro", "editor", "micro". */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** The direction of (dx, dy), counter-clockwise from the u axis: 0..2π; a non-finite one reads 0. */
    static float direction(float dx, float dy);
    /** A radius beyond 0.4 keeps its relative place between the circle of 0.4 and the unit square's edge
        when the direction turns from from to to, never passing the edge. */
    static float mapRadiusBetweenSquareEdges(float radius, float from, float to);

    // ISpatialObjectPanner
    std::int32_t countChannels() override;
    bool getHandlePosition(SpatialHandlePosition& position, std::int32_t handle) override;
    /** Sets the parameters the handle moves, telling the host; false (the displays redraw on the change). */
    bool setHandlePosition(std::int32_t handle, float u, float v) override;
    bool setHandleEditing(std::int32_t handle, bool editing) override;
    bool resetToDefaults() override;
    bool getPannerColor(Color& color) override;

private:
    DAWAudioPanner* parentPanner() const;
    /** A host parameter's value; fallback when it is missing, 0 when it is not finite. */
    float readFloat(std::int32_t tag, float fallback) const;
    void writeFloat(std::int32_t tag, float value);
    /** The parameters a handle's edit covers, in order; count answered (0: none). */
    std::int32_t handleTags(std::int32_t handle, std::int32_t* tags);
};

} // namespace tz
