/*
 * Stores a colour palette as a JSON document and fills a palette from one, with each colour
 * written as eight hexadecimal digits. save() turns the palette's words into texts with
 * colorText() and sets them as one queue; load() finds that queue through queueOf(), reads the
 * texts with readColorText() and then replaces the palette's contents in one go. loadFromStream()
 * limits what the archive may read before the object is loaded. The palette is shared with its
 * other users, so saving and loading assert the main thread.
 */
#include "framework/controls/colorpicker/ColorPaletteFile.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/url/FileType.h"
#include "framework/controls/colorpicker/CustomColorPresets.h"
#include "platform/base/Hex.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainThread.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace tz {

namespace {

constexpr const char* kColorsKey = "colors";

/** The queue that value holds, or null. */
AttributeQueue* queueOf(const Variant& value) {
    // The queue is not retained for the caller, so the variant must outlive its use.
    return value.isObject() ? unknown_cast<AttributeQueue>(value.asUnknown()) : nullptr;
}

} // namespace

DEFINE_CLASS(ColorPaletteFile, JsonStorableObject, "ColorPaletteFile");

void registerColorPaletteClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(ColorPaletteFile::typeInfo).registerClass();
        ClassDescription::Initializer(CustomColorPresets::typeInfo).registerClass();
    });
}

const FileType& ColorPaletteFile::getPaletteFileType() {
    TZ_ASSERT_MAIN_THREAD();
    static FileType type(nullptr, kExtension, kMimeType);
    static TranslatedString description("FileType", kDescription);
    // An empty description is asked for again at the next call, so a translation that arrives
    // later is still picked up.
    if (type.getDescription().isEmpty()) type.setDescription(description.get());
    return type;
}

std::string ColorPaletteFile::colorText(std::uint32_t word) {
    char buffer[16] = {};
    // Zeros fill the front: 0xFF becomes "000000FF".
    std::snprintf(buffer, sizeof(buffer), "%08X", static_cast<unsigned>(word));
    return buffer;
}

bool ColorPaletteFile::readColorText(const String& text, std::uint32_t& word) {
    return parseHexWord(text.toUTF8(), word);
}

ColorPaletteFile::ColorPaletteFile(IColorPalette* palette) : palette(palette) {}

ColorPaletteFile::ColorPaletteFile(const ColorPaletteFile& other)
    : JsonStorableObject(other), palette(other.palette) {}

Object* ColorPaletteFile::clone() const { return new ColorPaletteFile(*this); }

bool ColorPaletteFile::save(const Storage& storage) const {
    TZ_ASSERT_MAIN_THREAD();
    auto colors = makeRef<AttributeQueue>();
    // Without a palette an empty queue is written, and load() accepts that as a palette without
    // colours.
    const std::int32_t count = palette ? palette->countColors() : 0;
    for (std::int32_t i = 0; i < count; i++) {
        std::uint32_t word = 0;
        (void)palette->getColorAt(word, i);
        colors->addValue(Variant(String::fromUTF8(colorText(word).c_str())));
    }
    Variant value;
    value.setObjectShared(colors.get());
    storage.getAttributes().setAttribute(kColorsKey, value);
    return true;
}

bool ColorPaletteFile::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    // Read into a list of its own first: a document without a colour queue must not empty the palette.
    Variant value;
    // Points into value, which therefore has to stay alive until the loop below is done.
    const AttributeQueue* queue =
        storage.getAttributes().getAttribute(value, kColorsKey) ? queueOf(value) : nullptr;
    if (!queue || !palette) return false;
    std::vector<std::uint32_t> colors;
    const std::int32_t count = queue->count();
    for (std::int32_t i = 0; i < count && i < kMaxFileColors; i++) {
        std::uint32_t word = 0;
        Variant entry;
        const Object* item = queue->at(i);
        if (item && item->canCast(Attribute::typeInfo))
            entry = static_cast<const Attribute*>(item)->getValue();
        if (entry.isString() && !readColorText(entry.asString(), word)) word = 0;
        // An unreadable entry still adds a colour, 0, so the colours after it keep their
        // positions.
        colors.push_back(entry.isString() ? word : 0);
    }
    // With five entries more than kMaxFileColors, the message reports 5 dropped.
    if (count > kMaxFileColors) {
        const std::string text = "Color palette: " + std::to_string(count - kMaxFileColors) +
                                 " colours beyond " + std::to_string(kMaxFileColors) + " dropped\n";
        ZorvDebugPrintCString(text.c_str());
    }
    // The palette is changed only now, after the whole queue has been read.
    palette->removeColors(0, -1);
    if (!colors.empty()) palette->insertColors(colors.data(), static_cast<std::int32_t>(colors.size()), -1);
    return true;
}

bool ColorPaletteFile::getFormat(FileType& format) const {
    format = getPaletteFileType();
    return true;
}

bool ColorPaletteFile::loadFromStream(IStream& stream) {
    JsonArchive archive(stream);
    // The limits must be set before loadInstance(), which does the reading.
    JsonArchive::ReadLimits limits;
    limits.maxElements = kMaxDocumentElements;
    limits.objectOnly = true;
    archive.setReadLimits(limits);
    return archive.loadInstance("", *this);
}

} // namespace tz
