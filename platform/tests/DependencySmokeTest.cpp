// Proves that every library the platform layer stands on is installed, links and does its basic job.
// A missing install step on a fresh machine shows up here first.

#include <gtest/gtest.h>

#include <SDL.h>
#include <asio.hpp>
#include <cairo.h>
#include <curl/curl.h>
#include <expat.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <zlib.h>

// pcre2.h needs the width before it is included; 8 maps names such as pcre2_compile to the
// functions for 8-bit strings.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Collects what the parser's callbacks report. They are lambdas without captures, as Expat takes
// plain function pointers, and they reach this object through the user data pointer.
struct ExpatEvents {
    std::string root;
    std::string piTarget;
    std::string text;
    bool sawCdata = false;
};

TEST(DependencySmoke, ExpatReportsProcessingInstructionAndCdata) {
    ExpatEvents events;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &events);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        auto* e = static_cast<ExpatEvents*>(data);
        if (e->root.empty()) e->root = name;
    });
    XML_SetProcessingInstructionHandler(parser, [](void* data, const XML_Char* target, const XML_Char*) {
        static_cast<ExpatEvents*>(data)->piTarget = target;
    });
    XML_SetStartCdataSectionHandler(parser,
                                    [](void* data) { static_cast<ExpatEvents*>(data)->sawCdata = true; });
    // Expat may hand over text in several pieces without a terminator, so each is appended by its
    // length.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        static_cast<ExpatEvents*>(data)->text.append(s, static_cast<size_t>(len));
    });
    // Inside the CDATA section the less-than sign is plain text, where outside it would start a
    // tag.
    const std::string doc = "<?xml version=\"1.0\"?><root><?if x?><![CDATA[a<b]]></root>";
    ASSERT_EQ(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1), XML_STATUS_OK);
    XML_ParserFree(parser);
    EXPECT_EQ(events.root, "root");
    EXPECT_EQ(events.piTarget, "if");
    EXPECT_TRUE(events.sawCdata);
    EXPECT_EQ(events.text, "a<b");
}

// Counts keys and numbers without building a value. Returning true lets the parser go on and false
// stops it; ++numbers > 0 counts and answers true in one step.
struct CountingSax : nlohmann::json_sax<nlohmann::json> {
    int keys = 0;
    int numbers = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // Text gives a non-negative whole number as unsigned, while UBJSON may store the same one as
    // signed, so all three kinds share a counter.
    bool number_integer(number_integer_t) override { return ++numbers > 0; }
    bool number_unsigned(number_unsigned_t) override { return ++numbers > 0; }
    bool number_float(number_float_t, const string_t&) override { return ++numbers > 0; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return ++keys > 0; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

TEST(DependencySmoke, NlohmannJsonSaxParsesJsonAndUbjson) {
    const auto value = nlohmann::json::parse(R"({"a": 1, "b": [2, 3.5]})");
    CountingSax fromText;
    ASSERT_TRUE(nlohmann::json::sax_parse(value.dump(), &fromText));
    // The keys are a and b, the numbers 1, 2 and 3.5; the binary form below must give the same
    // counts.
    EXPECT_EQ(fromText.keys, 2);
    EXPECT_EQ(fromText.numbers, 3);

    const std::vector<std::uint8_t> ubjson = nlohmann::json::to_ubjson(value);
    CountingSax fromBinary;
    ASSERT_TRUE(nlohmann::json::sax_parse(ubjson, &fromBinary, nlohmann::json::input_format_t::ubjson));
    EXPECT_EQ(fromBinary.keys, 2);
    EXPECT_EQ(fromBinary.numbers, 3);
}

TEST(DependencySmoke, ZlibRoundTrips) {
    const std::string input(4096, 'z');
    // compressBound gives the worst-case size. compress takes packedSize as the room available and
    // sets it to the bytes written, so uncompress is given packedSize and not packed.size().
    uLongf packedSize = compressBound(input.size());
    std::vector<Bytef> packed(packedSize);
    ASSERT_EQ(
        compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(input.data()), input.size()),
        Z_OK);
    EXPECT_LT(packedSize, input.size());
    std::string output(input.size(), '\0');
    uLongf outputSize = output.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(output.data()), &outputSize, packed.data(), packedSize),
              Z_OK);
    EXPECT_EQ(output, input);
}

TEST(DependencySmoke, IcuUpperCasesSharpS) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8("straße");
    // Full case mapping turns ß into SS, so six letters become seven. The root locale keeps the
    // result free of the machine's language settings.
    text.toUpper(icu::Locale::getRoot());
    std::string upper;
    text.toUTF8String(upper);
    EXPECT_EQ(upper, "STRASSE");
}

TEST(DependencySmoke, Pcre2MatchesWithMatchLimit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("a(b+)c"), PCRE2_ZERO_TERMINATED, 0, &error,
                                     &offset, nullptr);
    ASSERT_NE(code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, 1000);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string subject = "xxabbbc";
    const int rc =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match, context);
    // The result is one more than the highest group matched: with group 1 set, that is 2. The
    // match abbbc starts at offset 2, after xx.
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(pcre2_get_ovector_pointer(match)[0], 2u);
    pcre2_match_data_free(match);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
}

TEST(DependencySmoke, SqliteRunsBoundQueryInMemory) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 || '!'", -1, &statement, nullptr), SQLITE_OK);
    // A bound value is never parsed as SQL, so the quote and the statement inside it come back as
    // text with an exclamation mark added. SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(statement, 1, "x'); DROP TABLE y; --", -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "x'); DROP TABLE y; --!");
    // The statement goes first, as sqlite3_close refuses while one is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(DependencySmoke, CairoDrawsAndPangoLaysOutText) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 32);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 8, 8);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    // An ARGB32 pixel is a native 32-bit value with alpha on top, so opaque red reads 0xFFFF0000
    // on either byte order. The flush above finishes pending drawing before the memory is read.
    EXPECT_EQ(pixel[0], 0xFFFF0000u);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, "Zadavu", -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(DependencySmoke, OpenSslComputesSha256) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest("abc", 3, digest.data(), &size, EVP_sha256(), nullptr), 1);
    ASSERT_EQ(size, 32u);
    // The SHA-256 of abc is a well-known test value, checked here by its first and last bytes. The
    // buffer has room for the largest digest, of which 32 bytes are used.
    EXPECT_EQ(digest[0], 0xBA);
    EXPECT_EQ(digest[31], 0xAD);
}

TEST(DependencySmoke, CurlInitialises) {
    // Global setup has to come before the first handle, and its cleanup after the last.
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* handle = curl_easy_init();
    EXPECT_NE(handle, nullptr);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
}

TEST(DependencySmoke, AsioBindsLoopbackAcceptor) {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    // A numeric address needs no name server, and port 0 asks the system for a free port, so the
    // bound acceptor must report another number.
    auto endpoints = resolver.resolve("127.0.0.1", "0");
    ASSERT_FALSE(endpoints.empty());
    asio::ip::tcp::acceptor acceptor(io, endpoints.begin()->endpoint());
    EXPECT_NE(acceptor.local_endpoint().port(), 0);
}

TEST(DependencySmoke, Sdl2Links) {
    SDL_version version;
    // Asks the linked library and not the headers, and works without SDL_Init.
    SDL_GetVersion(&version);
    EXPECT_EQ(version.major, 2);
}

} // namespace
