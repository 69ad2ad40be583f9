// Shared stand-ins of the preset fuzz targets: a document to restore presets into and a descriptor as the
// preset index keeps one.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace tz::fuzz {

/** A document whose whole data is its text; text keeps its first value until a load succeeds. */
class FuzzDocument final : public Implements<Object, IStorable> {
public:
    FuzzDocument(FileType format, std::string initial)
        : format(std::move(format)), text(std::move(initial)) {}

    bool getFormat(FileType& out) const override {
        out = format;
        return true;
    }
    bool saveToStream(IStream& stream) const override {
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override {
        std::string read;
        char buffer[512];
        while (std::int32_t count = stream.read(buffer, sizeof buffer)) {
            if (count < 0) return false;
            read.append(buffer, static_cast<std::size_t>(count));
        }
        text = read;
        return true;
    }

    FileType format;
    std::string text;
};

/** A descriptor over a memory stream, as the preset index keeps one. */
class FuzzDescriptor final : public Implements<Object, IPresetDescriptorData> {
public:
    String getTitle() const override { return String("Fuzz"); }
    IStream* getDataStream() override { return stream.get(); }
    ObjectRef<MemoryStream> stream = makeRef<MemoryStream>();
};

} // namespace tz::fuzz
