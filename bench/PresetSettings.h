// The data each preset file of a benchmark's library holds: a sound's settings, one short line.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/Stream.h"

namespace tz::bench {

class PresetSettings : public Implements<Object, IStorable> {
public:
    bool getFormat(FileType& format) const override {
        format = FileType("Settings", "settings", "text/x-settings");
        return true;
    }
    bool saveToStream(IStream& stream) const override { return stream.write("level=0.5", 9) == 9; }
    bool loadFromStream(IStream&) override { return false; }
};

} // namespace tz::bench
