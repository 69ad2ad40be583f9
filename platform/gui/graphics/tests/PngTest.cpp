// PNG through streams: round trips, and refusal of data that is not a sound PNG.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

/** A 5 x 4 bitmap with opaque and translucent pixels. */
ObjectRef<IBitmap> sample(std::int32_t format = kBitmapARGB32, float scale = 1) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(5, 4, format, scale));
    // The loops run over pixels, not points, so at scale 2 all 10 x 8 are filled. The casts then
    // wrap: column 6 gets 300 - 256 = 44 as its red. Column 4 is the translucent one at either
    // scale.
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); ++x)
            bitmap->setPixel(x, y,
                             Color(static_cast<std::uint8_t>(50 * x), static_cast<std::uint8_t>(60 * y), 255,
                                   x == 4 ? 128 : 255));
    return bitmap;
}

// A failed encoding is reported but does not stop the test, so the caller then goes on with
// whatever bytes were written.
std::string encoded(IImage* image) {
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>();
    EXPECT_TRUE(ZorvEncodePng(image, stream));
    return stream->content();
}

// Gives an empty reference when the helper refuses the bytes, so callers test the result before
// using it.
ObjectRef<IBitmap> decoded(std::string bytes) {
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>(std::move(bytes));
    return adoptRef(ZorvGetGraphicsHelper().loadImage(stream));
}

TEST(Png, RoundTripKeepsEveryPixel) {
    ObjectRef<IBitmap> original = sample();
    const std::string bytes = encoded(original);
    // The first four bytes of the PNG signature. The hex escape ends at the P, which is not a hex
    // digit.
    EXPECT_EQ(bytes.compare(0, 4, "\x89PNG"), 0);
    ObjectRef<IBitmap> back = decoded(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getWidth(), 5);
    EXPECT_EQ(back->getHeight(), 4);
    EXPECT_EQ(back->getScale(), 1.0f);
    EXPECT_EQ(back->getFormat(), kBitmapARGB32);
    // Compares with what the original reads back, not with the colours that were set: in the
    // translucent column, storing premultiplied values may already have shifted them slightly.
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(back->getPixel(x, y), original->getPixel(x, y)) << x << "," << y;
}

TEST(Png, OpaqueBitmapsComeBackOpaque) {
    ObjectRef<IBitmap> back = decoded(encoded(sample(kBitmapRGB24)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFormat(), kBitmapRGB24);
    // Pixel (4, 3) was set to red 4 * 50 = 200 and green 3 * 60 = 180 with alpha 128. The format
    // holds no alpha, so it reads back opaque.
    EXPECT_EQ(back->getPixel(4, 3), Color(200, 180, 255));
}

TEST(Png, ScaledBitmapsAndFramesWriteTheirPixels) {
    // 5 x 4 points at scale 2 are 10 x 8 pixels, and it is the pixels that the file holds.
    ObjectRef<IBitmap> back = decoded(encoded(sample(kBitmapARGB32, 2)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixelWidth(), 10);
    EXPECT_EQ(back->getPixelHeight(), 8);

    ObjectRef<IBitmap> strip = sample();
    ObjectRef<IImage> frames = adoptRef(ZorvCreateFramedImage(strip, 2, nullptr, true)); // two of 5 x 2
    // Encoding a framed image writes its first frame, not the whole strip.
    ObjectRef<IBitmap> first = decoded(encoded(frames));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getPixelWidth(), 5);
    EXPECT_EQ(first->getPixelHeight(), 2);
    // Tells the frames apart: green is 60 in row 1 of the first frame but 180 in row 1 of the
    // second, which is row 3 of the strip.
    EXPECT_EQ(first->getPixel(1, 1), strip->getPixel(1, 1));
}

TEST(Png, FailingStreamOrNoImageGivesFalse) {
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>();
    // Must come before the save, which otherwise would succeed.
    stream->breakWrites();
    ObjectRef<IBitmap> bitmap = sample();
    EXPECT_FALSE(ZorvGetGraphicsHelper().saveImage(bitmap, stream));
    EXPECT_FALSE(ZorvEncodePng(nullptr, stream));
    EXPECT_FALSE(ZorvEncodePng(bitmap, nullptr));
    EXPECT_FALSE(ZorvDecodePng(nullptr));
}

// ---- hostile data ------------------------------------------------------------------------------------

/** A valid PNG of the sample with the big-endian word at offset replaced. */
std::string withWord(std::size_t offset, std::uint32_t word) {
    // The checksum of the changed chunk is not renewed. The cases with a bad size still expect the
    // warning about the size, so the decoder has to judge the size before the checksum.
    std::string bytes = encoded(sample());
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(word >> (24 - 8 * i));
    return bytes;
}

struct HostileCase {
    const char* what;
    // A function rather than a string, so the sample is encoded when the case runs and not while
    // the tests are being registered.
    std::function<std::string()> bytes;
    const char* warning; // a part of the warning given
};

class HostilePng : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePng, GivesNullAndAWarning) {
    const HostileCase& c = GetParam();
    // Has to exist before decoding starts, or the warning would be missed.
    DebugCapture capture;
    EXPECT_FALSE(decoded(c.bytes()));
    const std::vector<std::string> warnings = capture.warnings();
    // Exactly one warning: none would leave a refusal unexplained, and two would report one fault
    // twice. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
}

// A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type. Its
// data therefore begins at 16 with the width, followed by the height at 20.
constexpr std::size_t kWidthAt = 16, kHeightAt = 20;

// The third value is the stage that must refuse the data: length, signature and first chunk, size,
// then the decoding itself. In the case of 256 MB both sides are 10000, each allowed alone, but
// 10000 * 10000 * 4 bytes is 400 million. Its width is given with an explicit length because the
// string begins with zero bytes. The header checksum sits at 29, after the 13 data bytes that
// start at 16.
INSTANTIATE_TEST_SUITE_P(
    Png, HostilePng,
    ::testing::Values(
        HostileCase{"empty stream", [] { return std::string(); }, "too short"},
        HostileCase{"text", [] { return std::string(64, 'a'); }, "not a PNG"},
        HostileCase{"JPEG start", [] { return std::string("\xFF\xD8\xFF\xE0") + std::string(60, '\0'); },
                    "not a PNG"},
        HostileCase{"first chunk not the header",
                    [] {
                        std::string bytes = encoded(sample());
                        // Bytes 12 to 15 are the type of the first chunk. Its length and data stay
                        // as they were.
                        bytes.replace(12, 4, "IDAT");
                        return bytes;
                    },
                    "not a PNG"},
        HostileCase{"zero width", [] { return withWord(kWidthAt, 0); }, "empty or beyond"},
        HostileCase{"zero height", [] { return withWord(kHeightAt, 0); }, "empty or beyond"},
        HostileCase{"side beyond 16384", [] { return withWord(kWidthAt, 16385); }, "empty or beyond"},
        HostileCase{"negative looking size", [] { return withWord(kHeightAt, 0x80000001u); },
                    "empty or beyond"},
        HostileCase{
            "more than 256 MB of pixels",
            [] { return withWord(kHeightAt, 10000).replace(kWidthAt, 4, std::string("\0\0\x27\x10", 4)); },
            "empty or beyond"},
        HostileCase{"header only", [] { return encoded(sample()).substr(0, 33); }, "PNG refused"},
        HostileCase{"truncated in the pixel data",
                    [] {
                        const std::string bytes = encoded(sample());
                        // The closing IEND chunk takes the last 12 bytes, so cutting 20 also takes
                        // 8 from the chunk before it.
                        return bytes.substr(0, bytes.size() - 20);
                    },
                    "PNG refused"},
        HostileCase{"header checksum wrong", [] { return withWord(29, 0x12345678u); }, "PNG refused"},
        HostileCase{"pixel data scrambled",
                    [] {
                        std::string bytes = encoded(sample());
                        // Skips the four letters of the type and the two bytes of the zlib header,
                        // so the damage hits the compressed data itself.
                        const std::size_t data = bytes.find("IDAT") + 6;
                        for (std::size_t i = data; i < data + 8 && i < bytes.size(); ++i)
                            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
                        return bytes;
                    },
                    "PNG refused"}),
    test::CaseName());

TEST(Png, RefusedSizeIsSeenBeforeThePixelsAreRead) {
    DebugCapture capture;
    std::string bytes = withWord(kWidthAt, 20000);
    // 64 KB of padding, so a decoder that read on past the header would leave the stream at a
    // later position than the one checked below.
    bytes += std::string(1 << 16, '\0');
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>(bytes);
    EXPECT_FALSE(adoptRef(ZorvDecodePng(stream)));
    // 8 signature bytes plus a chunk of 4 + 4 + 13 + 4 bytes make 33.
    EXPECT_EQ(stream->tell(), 33) << "only the signature and the header chunk are read";
}

} // namespace
} // namespace tz
