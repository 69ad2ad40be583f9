// FakeSpatialObjectPanner: an object panner for display tests: handle positions and the channel count set
// by the test, every setter and gesture call written to a log.
#pragma once

#include "audio/displays/panners/SpatialObjectPanner.h"
#include "foundation/objects/core/Object.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tz::test {

class FakeSpatialObjectPanner : public Implements<Object, ISpatialObjectPanner> {
public:
    std::int32_t channels = 1;
    /** Positions of the handles 0..3. */
    std::array<SpatialHandlePosition, 4> positions{};
    /** What setHandleEditing answers. */
    bool editingTaken = true;
    bool hasColor = false;
    Color color;
    /** "setHandlePosition 0 0.25 0.5", "setHandleEditing 0 1", "resetToDefaults". */
    std::vector<std::string> calls;

    std::int32_t countChannels() override { return channels; }
    bool getHandlePosition(SpatialHandlePosition& position, std::int32_t handle) override {
        if (handle < 0 || handle > 3) return false;
        position = positions[static_cast<std::size_t>(handle)];
        return true;
    }
    bool setHandlePosition(std::int32_t handle, float u, float v) override {
        char text[96];
        std::snprintf(text, sizeof(text), "setHandlePosition %d %g %g", handle, u, v);
        calls.emplace_back(text);
        if (handle < 0 || handle > 3) return false;
        positions[static_cast<std::size_t>(handle)].u = u;
        positions[static_cast<std::size_t>(handle)].v = v;
        return true;
    }
    bool setHandleEditing(std::int32_t handle, bool editing) override {
        calls.push_back("setHandleEditing " + std::to_string(handle) + (editing ? " 1" : " 0"));
        return editingTaken;
    }
    bool resetToDefaults() override {
        calls.emplace_back("resetToDefaults");
        return true;
    }
    bool getPannerColor(Color& out) override {
        if (hasColor) out = color;
        return hasColor;
    }
};

} // namespace tz::test
