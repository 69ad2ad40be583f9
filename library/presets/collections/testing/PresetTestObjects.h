// Objects the preset tests store: a piece of text as a preset's data, and an object of named text parts
// that a collection keeps one member each.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/model/Preset.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** A piece of text as data of the type "note". */
class TextData : public Implements<Object, IStorable> {
public:
    explicit TextData(std::string text = std::string()) : text(std::move(text)) {}

    bool getFormat(FileType& out) const override {
        out = FileType("Note", "note", "text/x-note");
        return true;
    }
    bool saveToStream(IStream& stream) const override {
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override { return readAllInto(stream, text); }

    std::string text;
};

/** An object of named text parts: each part becomes a member titled by its name. */
class TextKit : public Implements<Object, IMultiPresetStorable> {
public:
    bool storeParts(IPresetCollection& collection) override {
        for (const auto& [title, text] : parts) {
            auto metaInfo = makeRef<Attributes>();
            MetaInfo::setTitle(*metaInfo, String::fromUTF8(title));
            ObjectRef<IPreset> member = collection.addPreset(*metaInfo);
            auto data = makeRef<TextData>(text);
            if (!member || !member->store(data->asUnknown())) return false;
        }
        return true;
    }
    bool restoreParts(IPresetCollection&) override { return true; }

    std::vector<std::pair<std::string, std::string>> parts;
};

} // namespace tz::test
