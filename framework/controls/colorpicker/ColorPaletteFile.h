// ColorPaletteFile: a palette's colours as a JSON document of its own file type, one 8-digit colour word
// per colour ("colors").
#pragma once

#include "foundation/storage/files/StorableObject.h"
#include "framework/application/parameters/IParamFaces.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>

namespace tz {

class FileType;
class String;

/** The document of a palette (retained). Main thread only. */
class ColorPaletteFile : public JsonStorableObject {
    DECLARE_CLASS(ColorPaletteFile, JsonStorableObject)
public:
    static constexpr const char* kExtension = "colorpalette";
    static constexpr const char* kMimeType = "application/x.zorv-colorpalette+json";
    /** The description's source text, looked up in the string table "FileType". */
    static constexpr const char* kDescription = "Color Palette";
    /** The colours a document may bring; the rest are dropped with a warning. */
    static constexpr std::int32_t kMaxFileColors = IColorPalette::kMaxColors;
    /** The most JSON values a palette document may hold before its load is refused. */
    static constexpr std::int64_t kMaxDocumentElements = 16 * 1024;

    /** The process-wide palette file type, made on first use; its description is the translated text
        (taken while it is empty). */
    static const FileType& getPaletteFileType();

    /** The 8 hexadecimal digits of a colour word, most significant first (alpha, blue, green, red). */
    static std::string colorText(std::uint32_t word);
    /** A hexadecimal number of at most 8 digits; false for anything else. */
    static bool readColorText(const String& text, std::uint32_t& word);

    explicit ColorPaletteFile(IColorPalette* palette = nullptr);
    /** Shares the same palette. */
    ColorPaletteFile(const ColorPaletteFile& other);
    ColorPaletteFile& operator=(const ColorPaletteFile&) = delete;
    Object* clone() const override;

    IColorPalette* getPalette() const TZ_REQUIRES(theMainThread) { return palette.get(); }
    void setPalette(IColorPalette* newPalette) TZ_REQUIRES(theMainThread) { palette.assign(newPalette); }

    /** "colors": a queue of the palette's colour texts, in palette order; true. */
    bool save(const Storage& storage) const override;
    /** Replaces the palette's colours by those of the queue "colors" (an entry that is no colour text gives
        transparent black); without such a queue the palette stays as it was and the answer is false. */
    bool load(const Storage& storage) override;

    bool getFormat(FileType& format) const override;
    /** As the JSON document's load, within the limits of a document from outside: one object of at most
        kMaxDocumentElements values. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

private:
    ObjectRef<IColorPalette> palette TZ_GUARDED_BY(theMainThread);
};

/** Lists ColorPaletteFile and CustomColorPresets in the class list, once. Main thread only. */
void registerColorPaletteClasses();

} // namespace tz
