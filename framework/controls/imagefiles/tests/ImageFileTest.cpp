/*
 * Tests ImageFile with images made in memory: how its type is found, which types it saves and
 * loads, and what is left after a failed load. Helpers encode a red square to PNG bytes and can
 * forge the size in the header, so that damaged input needs no files on disk. The fixture
 * registers the file types first, since the ImageFile constructor depends on them.
 */
#include "framework/controls/imagefiles/ImageFile.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tz::test {
namespace {

ObjectRef<IBitmap> redSquare(std::int32_t side) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(side, side, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x)
            bitmap->setPixel(x, y, Color(255, 0, 0));
    return bitmap;
}

std::string encodedPng(std::int32_t side) {
    auto file = makeRef<ImageFile>(ImageFile::kPng, redSquare(side).get());
    auto stream = makeRef<MemoryStream>();
    EXPECT_TRUE(file->saveToStream(*stream));
    return bytesOf(*stream);
}

// Bitwise CRC-32 in its reflected form, as PNG uses it: it starts with all ones and inverts the
// result. The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch. Reading bytes as unsigned char keeps values above 127
// from being sign-extended.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes, highest first, as PNG stores numbers: 100000 becomes 00 01 86 A0. The
// string must already reach at least to at + 4.
void putWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(word >> (24 - 8 * i));
}

/** A PNG whose header claims width x height, its check sum made right. */
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string bytes = encodedPng(4);
    // Signature (8), length (4), "IHDR" at 12, width at 16, height at 20, 13 bytes of data, CRC at 29.
    putWord(bytes, 16, width);
    putWord(bytes, 20, height);
    // The sum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, so it must be
    // computed after both sizes are written. With a correct sum, a decoder has to turn the file
    // down for its size and not for a damaged chunk.
    putWord(bytes, 29, crc32Of(bytes.substr(12, 17)));
    return bytes;
}

// The non-const reference refuses temporaries, so the bytes belong to a named string that outlives
// the stream in the calls below.
ObjectRef<MemoryStream> streamOf(std::string& bytes) {
    return makeRef<MemoryStream>(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

class ImageFileTest : public ::testing::Test {
protected:
    // Runs before each test, though the registration itself happens once per process.
    void SetUp() override { registerImageFileTypes(); }
};

TEST_F(ImageFileTest, AFactoryMadeFileIsAnEmptyPng) {
    ObjectRef<Object> made = adoptRef(ImageFile::typeInfo.newObject());
    auto* file = unknown_cast<ImageFile>(made->asUnknown());
    ASSERT_TRUE(file);
    FileType format;
    // The format is filled in even when the result is false; false tells only that no image is
    // held.
    EXPECT_FALSE(file->getFormat(format));
    EXPECT_EQ(format.getMimeType().toUTF8(), "image/png");
    EXPECT_EQ(format.getExtension().toUTF8(), "png");
    file->setImage(redSquare(2).get());
    EXPECT_TRUE(file->getFormat(format));
    EXPECT_FALSE(ClassList::instance().findByName("ImageFile")) << "made where used, not by name";
}

TEST_F(ImageFileTest, TheFileTypeComesFromTheRegistry) {
    struct Case {
        const char* mime;
        const char* extension;
    };
    const std::vector<Case> cases = {
        {ImageFile::kPng, "png"},         {ImageFile::kJpeg, "jpg"},     {ImageFile::kWebP, "webp"},
        {ImageFile::kIconSet, "iconset"}, {"application/x.unknown", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        auto file = makeRef<ImageFile>(c.mime);
        EXPECT_EQ(file->getFileType().getExtension().toUTF8(), c.extension);
        EXPECT_EQ(file->getFileType().isEmpty(), std::string(c.extension).empty());
    }
}

TEST_F(ImageFileTest, APngGoesRoundTrip) {
    std::string bytes = encodedPng(5);
    ASSERT_EQ(bytes.substr(1, 3), "PNG");
    auto file = makeRef<ImageFile>();
    EXPECT_TRUE(file->loadFromStream(*streamOf(bytes)));
    ASSERT_TRUE(file->getImage());
    EXPECT_EQ(file->getImage()->getWidth(), 5);
    // The held image is known only as IImage, so its pixels are reached through its IBitmap face.
    ObjectRef<IBitmap> bitmap = adoptRef(tz::queryInterface<IBitmap>(file->getImage()));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getPixel(2, 2), Color(255, 0, 0));
}

TEST_F(ImageFileTest, AnSvgIsReadAtItsOwnSize) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"7\">"
                      "<rect width=\"12\" height=\"7\" fill=\"#0000ff\"/></svg>";
    auto file = makeRef<ImageFile>(ImageFile::kSvg);
    EXPECT_EQ(file->getFileType().getExtension().toUTF8(), "svg");
    EXPECT_TRUE(file->loadFromStream(*streamOf(svg)));
    ASSERT_TRUE(file->getImage());
    EXPECT_EQ(file->getImage()->getWidth(), 12);
    EXPECT_EQ(file->getImage()->getHeight(), 7);
    auto stream = makeRef<MemoryStream>();
    EXPECT_FALSE(file->saveToStream(*stream)) << "only PNG is written";
}

TEST_F(ImageFileTest, AFailedLoadDropsTheImageHeld) {
    // The signature and the whole header chunk take 8 + 4 + 4 + 13 + 4 = 33 bytes, so 40 bytes
    // keep a valid header and break off inside the next chunk.
    std::string truncated = encodedPng(4).substr(0, 40);
    struct Case {
        const char* what;
        std::string bytes;
        const char* mime;
    };
    // The first five cases fail in the graphics helper. The last three carry a valid PNG and fail
    // because loadFromStream reads nothing for their type. Each file starts with an image, so a
    // null image afterwards shows that it was dropped.
    const std::vector<Case> cases = {
        {"not an image", "hello, world", ImageFile::kPng},
        {"empty", "", ImageFile::kPng},
        {"truncated PNG", truncated, ImageFile::kPng},
        {"PNG claiming a huge size", pngClaiming(100000, 100000), ImageFile::kPng},
        {"PNG claiming no size", pngClaiming(0, 7), ImageFile::kPng},
        {"PNG read as JPEG", encodedPng(4), ImageFile::kJpeg},
        {"PNG read as WebP", encodedPng(4), ImageFile::kWebP},
        {"PNG read as an icon set", encodedPng(4), ImageFile::kIconSet},
    };
    // Copied, because streamOf needs a string it may modify.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        auto file = makeRef<ImageFile>(c.mime, redSquare(3).get());
        DebugCapture capture; // the decoder's warnings
        EXPECT_FALSE(file->loadFromStream(*streamOf(c.bytes)));
        EXPECT_FALSE(file->getImage());
        FileType format;
        EXPECT_FALSE(file->getFormat(format));
    }
}

TEST_F(ImageFileTest, SavingWritesOnlyAHeldPng) {
    struct Case {
        const char* what;
        const char* mime;
        bool withImage;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"PNG with an image", ImageFile::kPng, true, true},
        {"PNG without an image", ImageFile::kPng, false, false},
        {"JPEG", ImageFile::kJpeg, true, false},
        {"unknown type", "application/x.unknown", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary square lives until the end of this statement; after that the file's own
        // reference keeps the image alive.
        auto file = makeRef<ImageFile>(c.mime, c.withImage ? redSquare(3).get() : nullptr);
        auto stream = makeRef<MemoryStream>();
        EXPECT_EQ(file->saveToStream(*stream), c.saved);
        EXPECT_EQ(stream->getSize() > 0, c.saved);
    }
}

TEST_F(ImageFileTest, TheImageFaceIsTheHeldImagesOwn) {
    auto file = makeRef<ImageFile>();
    // Without an image the query must fail, even though the class can hold one.
    EXPECT_FALSE(ObjectRef<IImage>(adoptRef(tz::queryInterface<IImage>(file->asUnknown()))));
    ObjectRef<IBitmap> square = redSquare(2);
    file->setImage(square.get());
    ObjectRef<IImage> face = adoptRef(tz::queryInterface<IImage>(file->asUnknown()));
    // The same pointer is expected, so callers get the held image itself and no wrapper around it.
    EXPECT_EQ(face.get(), static_cast<IImage*>(square.get()));
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(file->asUnknown()));
    EXPECT_TRUE(storable);

    // A clone shares the image.
    ObjectRef<Object> copy = adoptRef(file->clone());
    EXPECT_EQ(static_cast<ImageFile*>(copy.get())->getImage(), static_cast<IImage*>(square.get()));
    EXPECT_TRUE(static_cast<ImageFile*>(copy.get())->getFileType().getMimeType() == String(ImageFile::kPng));
}

} // namespace
} // namespace tz::test
