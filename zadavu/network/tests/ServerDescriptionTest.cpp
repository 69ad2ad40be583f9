/*
 * Checks the service description in each of its uses: splitting names, reading flags, comparing,
 * cloning, creating by class name, saving and loading, and converting to and from the network
 * library's records. Many tests start from makeFull(), whose fields all differ from their
 * defaults, so that a lost field shows. The record tests copy structs to or from plain byte arrays
 * and read fixed offsets, which pins the binary layout as well as the values. One test starts a
 * server in this process and asks the network manager about it, so it depends on the order of
 * start, query, stop and wait.
 */
#include "zadavu/network/ServerDescription.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr UID kPanelClass{0x0A1B2C3D, 0x4E5F, 0x6071, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
// Must stay the text of kPanelClass: the tests expect it from save and toServiceRecord, and feed
// it to assign to get the same UID back.
constexpr const char* kPanelClassText = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

/** A description with every field set to something other than its default. */
ObjectRef<ServerDescription> makeFull() {
    auto d = makeRef<ServerDescription>();
    d->setServerId(17);
    d->setServerContext(2);
    d->setHostAddress("192.168.1.20");
    d->setHostName("studio-pc");
    d->setPort(8123);
    d->setName("Mixer");
    d->setVersion("2.1");
    d->setCategory("AUD");
    d->setClassId(kPanelClass);
    // 0x4103 is the demo bit 0x4000, the MIDI extension bit 0x100 and interface type 3, so each
    // flag accessor has something to find.
    d->setFlags(0x4103);
    d->setUniqueId("{11111111-2222-3333-4444-555555555555}");
    d->setPersistentId("dev-0042");
    return d;
}

// Gives a std::string, so expectations compare the text byte by byte with plain literals.
std::string utf8(const String& text) { return text.toUTF8(); }

// ---- announced name ---------------------------------------------------------------------------------------

struct NameCase {
    const char* what;
    const char* announced;
    const char* name;
    const char* version;
};

class AnnouncedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AnnouncedName, SplitsAtTheLastSlash) {
    const NameCase& c = GetParam();
    ServerDescription d;
    // A version left from before must be gone even when the new name has no slash.
    d.setVersion("stale");
    d.setAnnouncedName(String::fromUTF8(c.announced));
    EXPECT_EQ(utf8(d.getName()), c.name);
    EXPECT_EQ(utf8(d.getVersion()), c.version);
}

// Only the last slash separates, so "A/B/3" keeps "A/B" as its name. "Mixer" and "Mixer/" end up
// the same. The two bytes C3 BC form one character and must come through the split unharmed.
INSTANTIATE_TEST_SUITE_P(
    ServerDescription, AnnouncedName,
    ::testing::Values(NameCase{"name and version", "Mixer/2", "Mixer", "2"},
                      NameCase{"slash inside the name", "A/B/3", "A/B", "3"},
                      NameCase{"no slash", "Mixer", "Mixer", ""},
                      NameCase{"trailing slash", "Mixer/", "Mixer", ""},
                      NameCase{"leading slash", "/1.0", "", "1.0"}, NameCase{"empty", "", "", ""},
                      NameCase{"non ASCII name", "Mischpult \xC3\xBC/3", "Mischpult \xC3\xBC", "3"}),
    test::CaseName());

// ---- flags ------------------------------------------------------------------------------------------------

TEST(ServerDescriptionFlags, BitsReadAsTheirFeatures) {
    // 0x10F0 sets bits 4 to 7 and bit 12, next to the ones that matter, and must read as no
    // feature at all. With -1 every bit is set; the mask still yields 15 and not a negative type.
    const struct {
        std::int32_t flags;
        std::int32_t interfaceType;
        bool midi;
        bool demo;
    } cases[] = {
        {0x4103, 3, true, true},  {0, 0, false, false},      {0xF, 15, false, false}, {0x100, 0, true, false},
        {0x4000, 0, false, true}, {0x10F0, 0, false, false}, {-1, 15, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ServerDescription d;
        d.setFlags(c.flags);
        // The interface carries the type and the raw flags; the MIDI and demo questions exist only
        // on the class, so those are asked of d.
        const IServerDescription& face = d;
        EXPECT_EQ(face.getInterfaceType(), c.interfaceType);
        EXPECT_EQ(face.getFlags(), c.flags);
        EXPECT_EQ(d.hasMidiExtensions(), c.midi);
        EXPECT_EQ(d.isDemo(), c.demo);
    }
}

// ---- equality and clone -----------------------------------------------------------------------------------

struct EqualityCase {
    const char* what;
    // Applied to one of two equal descriptions; equal tells whether they must still compare as
    // equal.
    std::function<void(ServerDescription&)> change;
    bool equal;
};

class ServerDescriptionEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ServerDescriptionEquality, ComparesAllButHostNameAndUniqueId) {
    const EqualityCase& c = GetParam();
    ObjectRef<ServerDescription> a = makeFull();
    ObjectRef<ServerDescription> b = makeFull();
    c.change(*b);
    // Asked in both directions, since equality must not depend on which side was changed.
    EXPECT_EQ(a->equals(*b), c.equal);
    EXPECT_EQ(b->equals(*a), c.equal);
}

// The row "same" shows that two fresh descriptions are equal, so in the other rows a difference
// can only come from the one edit. The name row changes nothing but letter case, and the flags row
// changes only the lowest bit. A new field that counts for equality needs a row here.
INSTANTIATE_TEST_SUITE_P(
    ServerDescription, ServerDescriptionEquality,
    ::testing::Values(
        EqualityCase{"same", [](ServerDescription&) {}, true},
        EqualityCase{"hostName", [](ServerDescription& d) { d.setHostName("other"); }, true},
        EqualityCase{"uniqueId", [](ServerDescription& d) { d.setUniqueId("x"); }, true},
        EqualityCase{"serverId", [](ServerDescription& d) { d.setServerId(18); }, false},
        EqualityCase{"serverContext", [](ServerDescription& d) { d.setServerContext(0); }, false},
        EqualityCase{"hostAddress", [](ServerDescription& d) { d.setHostAddress("10.0.0.1"); }, false},
        EqualityCase{"port", [](ServerDescription& d) { d.setPort(8124); }, false},
        EqualityCase{"name", [](ServerDescription& d) { d.setName("mixer"); }, false},
        EqualityCase{"version", [](ServerDescription& d) { d.setVersion(""); }, false},
        EqualityCase{"category", [](ServerDescription& d) { d.setCategory("MID"); }, false},
        EqualityCase{"classId", [](ServerDescription& d) { d.setClassId(UID()); }, false},
        EqualityCase{"classId last byte",
                     [](ServerDescription& d) {
                         UID id = kPanelClass;
                         // Turns the last byte from F9 into F8. A comparison that stopped short of
                         // the full UID would still call the two equal.
                         id.data4[7] ^= 1;
                         d.setClassId(id);
                     },
                     false},
        EqualityCase{"flags", [](ServerDescription& d) { d.setFlags(0x4102); }, false},
        EqualityCase{"persistentId", [](ServerDescription& d) { d.setPersistentId("dev-0043"); }, false}),
    test::CaseName());

TEST(ServerDescriptionEqualityOther, AnotherClassIsNotEqual) {
    ObjectRef<ServerDescription> d = makeFull();
    // Attributes is an Object too, so the call compiles; equals must turn it down by its type
    // before it casts.
    Attributes other;
    EXPECT_FALSE(d->equals(other));
}

TEST(ServerDescriptionClone, CopiesEveryFieldIncludingHostNameAndUniqueId) {
    ObjectRef<ServerDescription> d = makeFull();
    // clone() returns a new object that the caller owns; adoptRef takes over that reference.
    ObjectRef<Object> copy = adoptRef(d->clone());
    auto* c = unknown_cast<ServerDescription>(copy->asUnknown());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->equals(*d));
    // The unique id and the host name are compared on their own because equals leaves them out and
    // would not notice their loss.
    EXPECT_EQ(c->getUniqueId(), d->getUniqueId());
    EXPECT_EQ(c->getHostName(), d->getHostName());
}

// ---- class registry and accessor --------------------------------------------------------------------------

TEST(ServerDescriptionClass, IsCreatedByNameWithEmptyUniqueId) {
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("ServerDescription"));
    ASSERT_TRUE(made);
    auto* d = unknown_cast<ServerDescription>(made->asUnknown());
    ASSERT_NE(d, nullptr);
    // A description made by the registry is default-constructed; a unique id appears only through
    // assign, the setter or a copy.
    EXPECT_TRUE(d->getUniqueId().isEmpty());
    EXPECT_TRUE(d->getClassId().isNull());
}

TEST(ServerDescriptionClass, AnswersTheAccessorFace) {
    ObjectRef<ServerDescription> d = makeFull();
    // The returned interface carries a reference of its own, which adoptRef takes over.
    ObjectRef<IServerDescription> face = adoptRef(queryInterface<IServerDescription>(d->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(utf8(face->getName()), "Mixer");
    EXPECT_EQ(utf8(face->getVersion()), "2.1");
    EXPECT_EQ(utf8(face->getCategory()), "AUD");
    EXPECT_EQ(utf8(face->getHostAddress()), "192.168.1.20");
    EXPECT_EQ(utf8(face->getHostName()), "studio-pc");
    EXPECT_EQ(face->getServerId(), 17);
    // The full flags are 0x4103; the lowest four bits give 3.
    EXPECT_EQ(face->getInterfaceType(), 3);
    EXPECT_EQ(utf8(face->getPersistentId()), "dev-0042");
    EXPECT_EQ(face->getServerContext(), 2);
    EXPECT_TRUE(face->getClassId().equals(kPanelClass));
}

// ---- save and load ----------------------------------------------------------------------------------------

TEST(ServerDescriptionStorage, SavesKeysInOrderWithoutUniqueId) {
    ObjectRef<ServerDescription> d = makeFull();
    Attributes list;
    // The Storage is only a temporary wrapper; the values land in list, which is read directly
    // below.
    ASSERT_TRUE(d->save(Storage(list)));
    // Whole lists are compared, so the test fails on a changed order, on a missing key, and on an
    // extra one such as uniqueId.
    const std::vector<std::string> expected{"serverId", "serverContext", "hostAddress", "hostName",
                                            "port",     "name",          "version",     "category",
                                            "classId",  "flags",         "persistentId"};
    std::vector<std::string> saved;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        MutableCString key;
        ASSERT_TRUE(list.getAttributeName(key, i));
        saved.emplace_back(key.str());
    }
    EXPECT_EQ(saved, expected);
    String classText;
    ASSERT_TRUE(list.getString("classId", classText));
    EXPECT_EQ(utf8(classText), kPanelClassText);
    Variant port;
    ASSERT_TRUE(list.getAttribute(port, "port"));
    // The port must be stored as an integer. Saved as text it would load as 0, because integer
    // fields do not parse text.
    EXPECT_TRUE(port.isInt());
    EXPECT_EQ(port.asInt(), 8123);
}

TEST(ServerDescriptionStorage, LoadedEqualsSavedAndKeepsItsUniqueId) {
    ObjectRef<ServerDescription> d = makeFull();
    Attributes list;
    ASSERT_TRUE(d->save(Storage(list)));
    ServerDescription loaded;
    // Set before loading, to show that load leaves the unique id alone.
    loaded.setUniqueId("mine");
    ASSERT_TRUE(loaded.load(Storage(list)));
    EXPECT_TRUE(loaded.equals(*d));
    EXPECT_EQ(utf8(loaded.getUniqueId()), "mine");
    // Checked apart, as equals does not look at the host name.
    EXPECT_EQ(loaded.getHostName(), d->getHostName());
}

struct LoadCase {
    const char* what;
    // Changes the saved list before it is loaded; check then looks at the description that comes
    // out.
    std::function<void(Attributes&)> edit;
    std::function<void(const ServerDescription&)> check;
};

class ServerDescriptionLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ServerDescriptionLoad, ReadsWhatIsStored) {
    const LoadCase& c = GetParam();
    Attributes list;
    // Each row starts from a complete saved list, so only the keys it edits differ from a normal
    // one.
    ASSERT_TRUE(makeFull()->save(Storage(list)));
    c.edit(list);
    ServerDescription d;
    // Loading must report success in every row, even with the list emptied.
    EXPECT_TRUE(d.load(Storage(list)));
    c.check(d);
}

// Text fields accept numbers, so an integer 3 reads as version "3", but integer fields do not
// accept text: "17" as serverId gives 0. A port of 0x12345 does not fit 16 bits and keeps its low
// part, 0x2345.
INSTANTIATE_TEST_SUITE_P(
    ServerDescription, ServerDescriptionLoad,
    ::testing::Values(LoadCase{"empty classId is the null UID",
                               [](Attributes& l) { l.setAttribute("classId", Variant(String(""))); },
                               [](const ServerDescription& d) { EXPECT_TRUE(d.getClassId().isNull()); }},
                      LoadCase{"malformed classId is the null UID",
                               [](Attributes& l) {
                                   // Begins like a valid UID, so a first group parsed before the
                                   // error must not survive in the result.
                                   l.setAttribute("classId", Variant(String("{0A1B2C3D-nonsense}")));
                               },
                               [](const ServerDescription& d) { EXPECT_TRUE(d.getClassId().isNull()); }},
                      LoadCase{"missing keys give zero and empty text", [](Attributes& l) { l.removeAll(); },
                               [](const ServerDescription& d) {
                                   EXPECT_EQ(d.getServerId(), 0);
                                   EXPECT_EQ(d.getPort(), 0);
                                   EXPECT_EQ(d.getFlags(), 0);
                                   EXPECT_TRUE(d.getName().isEmpty());
                                   EXPECT_TRUE(d.getHostAddress().isEmpty());
                                   EXPECT_TRUE(d.getClassId().isNull());
                               }},
                      LoadCase{"doubles are truncated",
                               [](Attributes& l) {
                                   // Truncation goes toward zero: 41.9 gives 41 and -3.7 gives -3,
                                   // where rounding down would give -4.
                                   l.setAttribute("serverId", Variant(41.9));
                                   l.setAttribute("flags", Variant(-3.7));
                               },
                               [](const ServerDescription& d) {
                                   EXPECT_EQ(d.getServerId(), 41);
                                   EXPECT_EQ(d.getFlags(), -3);
                               }},
                      LoadCase{"doubles out of range give zero",
                               [](Attributes& l) {
                                   // Far outside int64, where a plain cast would be undefined;
                                   // loadInteger answers 0 for both signs.
                                   l.setAttribute("serverId", Variant(1e300));
                                   l.setAttribute("flags", Variant(-1e300));
                               },
                               [](const ServerDescription& d) {
                                   EXPECT_EQ(d.getServerId(), 0);
                                   EXPECT_EQ(d.getFlags(), 0);
                               }},
                      LoadCase{"text where an integer belongs gives zero",
                               [](Attributes& l) { l.setAttribute("serverId", Variant(String("17"))); },
                               [](const ServerDescription& d) { EXPECT_EQ(d.getServerId(), 0); }},
                      LoadCase{"port keeps the low 16 bits",
                               [](Attributes& l) { l.setAttribute("port", Variant(std::int64_t{0x12345})); },
                               [](const ServerDescription& d) { EXPECT_EQ(d.getPort(), 0x2345); }},
                      LoadCase{"numbers where text belongs are printed",
                               [](Attributes& l) { l.setAttribute("version", Variant(std::int64_t{3})); },
                               [](const ServerDescription& d) { EXPECT_EQ(utf8(d.getVersion()), "3"); }}),
    test::CaseName());

// ---- records ----------------------------------------------------------------------------------------------

template <class T>
std::int64_t readInt(const unsigned char* bytes, std::size_t offset) {
    T value{};
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment. The
    // result is widened to 64 bits, so signed and unsigned fields compare against the same kind of
    // number.
    std::memcpy(&value, bytes + offset, sizeof(T));
    return static_cast<std::int64_t>(value);
}

const char* readPointer(const unsigned char* bytes, std::size_t offset) {
    const char* p = nullptr;
    std::memcpy(&p, bytes + offset, sizeof(p));
    return p;
}

TEST(ServerDescriptionRecords, ServiceRecordBytes) {
    const struct {
        const char* what;
        const char* version;
        UID classId;
        const char* announced;
        const char* classText; // null: no text
    } cases[] = {
        {"with version", "2.1", kPanelClass, "Mixer/2.1", kPanelClassText},
        {"without version", "", kPanelClass, "Mixer", kPanelClassText},
        {"null class", "2.1", UID(), "Mixer/2.1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<ServerDescription> d = makeFull();
        d->setVersion(c.version);
        d->setClassId(c.classId);
        // The record points into the strings of this holder, so it has to live until the assign at
        // the end of the loop body.
        ServiceRecordTexts texts;
        d->toServiceRecord(texts);
        // The expected layout is the size word at 0, four pointers of 8 bytes each at 8, 16, 24
        // and 32, and the flags at 40. The words at 4 and 44 must be zero. This holds for 64-bit
        // pointers only; the static_assert stops the build if the size differs.
        unsigned char bytes[48];
        static_assert(sizeof(texts.record) == sizeof(bytes));
        std::memcpy(bytes, &texts.record, sizeof(bytes));
        EXPECT_EQ(readInt<std::int32_t>(bytes, 0), 48);
        EXPECT_EQ(readInt<std::int32_t>(bytes, 4), 0);
        EXPECT_STREQ(readPointer(bytes, 8), c.announced);
        EXPECT_STREQ(readPointer(bytes, 16), "AUD");
        // The null UID must give a null pointer, not a pointer to empty text.
        if (c.classText)
            EXPECT_STREQ(readPointer(bytes, 24), c.classText);
        else
            EXPECT_EQ(readPointer(bytes, 24), nullptr);
        EXPECT_STREQ(readPointer(bytes, 32), "dev-0042");
        EXPECT_EQ(readInt<std::uint32_t>(bytes, 40), 0x4103);
        EXPECT_EQ(readInt<std::uint32_t>(bytes, 44), 0);

        // And back: the same record builds an equal description (server information from the same).
        TrunnelServerInfo info;
        d->toServerInfo(info);
        ServerDescription back;
        // Context, address, host name and port come back from the information record, the rest
        // from the service record. The server id is in neither and is passed by hand.
        ASSERT_TRUE(back.assign(d->getServerId(), info, texts.record));
        EXPECT_TRUE(back.equals(*d));
    }
}

TEST(ServerDescriptionRecords, ServerInfoBytes) {
    ObjectRef<ServerDescription> d = makeFull();
    TrunnelServerInfo info;
    d->toServerInfo(info);
    // The expected layout is size at 0, context at 4, two text fields of 64 bytes at 8 and 72,
    // port at 136 and flags at 140. The two bytes at 138, behind the port, must be zero.
    unsigned char bytes[144];
    static_assert(sizeof(info) == sizeof(bytes));
    std::memcpy(bytes, &info, sizeof(bytes));
    const struct {
        std::size_t offset;
        std::int64_t value;
        int width;
    } integers[] = {{0, 144, 4}, {4, 2, 4}, {136, 8123, 2}, {138, 0, 2}, {140, 0x4103, 4}};
    for (const auto& i : integers) {
        SCOPED_TRACE(i.offset);
        EXPECT_EQ(i.width == 4 ? readInt<std::int32_t>(bytes, i.offset)
                               : readInt<std::uint16_t>(bytes, i.offset),
                  i.value);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 8), "192.168.1.20");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 72), "studio-pc");
    // The address has 12 characters and a zero, 13 bytes in all, so everything from offset 21 up
    // to the host name at 72 must have been cleared.
    for (std::size_t i = 8 + 13; i < 72; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

/** A server-information record laid out byte by byte. */
TrunnelServerInfo infoFromBytes(std::int32_t context, const std::string& address, const std::string& host,
                                std::uint16_t port, std::uint32_t flags) {
    unsigned char bytes[144] = {};
    const std::int32_t size = 144;
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, &context, 4);
    // At most 64 bytes are copied. A text of exactly 64 fills its field without a zero, a record
    // that toServerInfo cannot produce because putField keeps the last byte for the zero.
    std::memcpy(bytes + 8, address.data(), address.size() < 64 ? address.size() : 64);
    std::memcpy(bytes + 72, host.data(), host.size() < 64 ? host.size() : 64);
    std::memcpy(bytes + 136, &port, 2);
    std::memcpy(bytes + 140, &flags, 4);
    TrunnelServerInfo info;
    std::memcpy(&info, bytes, sizeof(bytes));
    return info;
}

TEST(ServerDescriptionRecords, BuildsFromDiscoveryRecords) {
    // The information record's flags are deliberately different from the service record's, so the
    // test can tell which of the two were taken.
    const TrunnelServerInfo info = infoFromBytes(0, "10.0.0.7", "desk", 4711, 0xFFFF);
    TrunnelServiceRecord service;
    service.name = "A/B/3";
    service.category = "MID";
    service.classId = kPanelClassText;
    service.persistentId = "p-1";
    service.flags = 0x4103;
    ServerDescription d;
    ASSERT_TRUE(d.assign(99, info, service));
    EXPECT_EQ(d.getServerId(), 99);
    EXPECT_EQ(d.getServerContext(), 0);
    EXPECT_TRUE(d.isRemote());
    EXPECT_EQ(utf8(d.getHostAddress()), "10.0.0.7");
    EXPECT_EQ(utf8(d.getHostName()), "desk");
    EXPECT_EQ(d.getPort(), 4711);
    EXPECT_EQ(utf8(d.getName()), "A/B");
    EXPECT_EQ(utf8(d.getVersion()), "3");
    EXPECT_EQ(utf8(d.getCategory()), "MID");
    EXPECT_TRUE(d.getClassId().equals(kPanelClass));
    EXPECT_EQ(utf8(d.getPersistentId()), "p-1");
    EXPECT_EQ(d.getFlags(), 0x4103); // the service record's flags, not the information record's

    // Every build names a new presentation.
    UID unique;
    // The unique id must be the text of a valid UID, not just any non-empty string.
    EXPECT_TRUE(unique.fromString(d.getUniqueId()));
    // A copy of the text, because the second assign replaces the one inside d.
    const String first = d.getUniqueId();
    ASSERT_TRUE(d.assign(99, info, service));
    EXPECT_NE(utf8(d.getUniqueId()), utf8(first));
}

TEST(ServerDescriptionRecords, MissingAndBrokenTextsReadAsEmpty) {
    const struct {
        const char* what;
        const char* classId;
    } classes[] = {{"null class", nullptr}, {"empty class", ""}, {"malformed class", "{nonsense}"}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.what);
        TrunnelServiceRecord service; // every text null
        service.classId = c.classId;
        ServerDescription d;
        // Set beforehand, so that a class text that is null, empty or malformed has to clear the
        // old UID and not merely leave it.
        d.setClassId(kPanelClass);
        // Unusable texts do not make assign fail; only a record's size can.
        ASSERT_TRUE(d.assign(1, infoFromBytes(2, "", "", 0, 0), service));
        EXPECT_TRUE(d.getName().isEmpty());
        EXPECT_TRUE(d.getVersion().isEmpty());
        EXPECT_TRUE(d.getCategory().isEmpty());
        EXPECT_TRUE(d.getPersistentId().isEmpty());
        EXPECT_TRUE(d.getClassId().isNull());
    }
}

TEST(ServerDescriptionRecords, TextFieldsStayInsideTheirRecord) {
    // A host field with no zero in it is read to the field's end, never into the port behind it.
    const std::string full(64, 'h');
    // The bytes behind both fields are not zero: the host name follows the address directly, and
    // the port 0x4141 follows the host name. A read past either field would therefore lengthen the
    // text and fail the comparison.
    const TrunnelServerInfo info = infoFromBytes(2, std::string(64, 'a'), full, 0x4141, 0x41414141);
    ServerDescription d;
    ASSERT_TRUE(d.assign(1, info, TrunnelServiceRecord()));
    EXPECT_EQ(utf8(d.getHostAddress()), std::string(64, 'a'));
    EXPECT_EQ(utf8(d.getHostName()), full);

    // Written back, texts are cut to 63 bytes with their zero, never inside a UTF-8 sequence.
    const struct {
        const char* what;
        std::string host;
        std::string written;
    } cuts[] = {
        {"fits", std::string(63, 'x'), std::string(63, 'x')},
        {"one byte over", std::string(64, 'x'), std::string(63, 'x')},
        {"two byte sequence across the end", std::string(62, 'x') + "\xC3\xBC", std::string(62, 'x')},
        {"three byte sequence across the end", std::string(61, 'x') + "\xE2\x82\xAC", std::string(61, 'x')},
    };
    // With 63 bytes to fill, 62 letters and a two-byte character make 64, so the character is
    // dropped whole and 62 remain. In the same way, 61 letters and a three-byte character leave
    // 61.
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        d.setHostName(String::fromUTF8(c.host));
        TrunnelServerInfo out;
        d.toServerInfo(out);
        // The last byte is checked by itself because the line below reads the field up to its
        // first zero.
        EXPECT_EQ(out.hostName[63], 0);
        EXPECT_EQ(std::string(out.hostName), c.written);
    }
}

/** Answers no packets; only serves as the handler of a server of this process. */
class SilentHandler : public ITrunnelPacketHandler {
public:
    std::int32_t handlePacket(const TrunnelContext*, const void*) override { return 0; }
};

TEST(ServerDescriptionRecords, AsksTheManagerForServerInformation) {
    INetworkManager& manager = *UCGetNetworkManager();
    ObjectRef<ServerDescription> announced = makeFull();
    ServiceRecordTexts texts;
    announced->toServiceRecord(texts);
    SilentHandler handler;
    std::int32_t id = 0;
    // Asserted, since everything after it needs the id that startServer stores.
    ASSERT_EQ(manager.startServer(&id, &handler, &texts.record, 1, 0), kTrunnelOk);

    ServerDescription d;
    ASSERT_TRUE(d.assign(id, manager, texts.record));
    EXPECT_EQ(d.getServerId(), id);
    // A server of this process reports a context other than 0, which is why isRemote() is false
    // below.
    EXPECT_EQ(d.getServerContext(), kTrunnelInProcessContext);
    EXPECT_FALSE(d.isRemote());
    EXPECT_EQ(utf8(d.getHostAddress()), "127.0.0.1");
    // The manager reports the low 16 bits of the id as the port of such a server.
    EXPECT_EQ(d.getPort(), static_cast<std::uint16_t>(id));
    EXPECT_EQ(utf8(d.getName()), "Mixer");
    EXPECT_EQ(utf8(d.getVersion()), "2.1");
    EXPECT_TRUE(d.getClassId().equals(kPanelClass));
    // The server is stopped by its handler, a local object that must outlive it. The wait that
    // follows lets outstanding reports finish before the id is asked about again.
    manager.stopServer(&handler);
    trunnelWaitForReportsForTesting();

    // A server that is gone leaves the information empty.
    ServerDescription gone;
    // Still true: assign sets the size word itself after asking the manager, and the service
    // record is complete. The unknown id shows only in the empty fields.
    ASSERT_TRUE(gone.assign(id, manager, texts.record));
    EXPECT_TRUE(gone.getHostAddress().isEmpty());
    EXPECT_TRUE(gone.getHostName().isEmpty());
    EXPECT_EQ(gone.getPort(), 0);
    EXPECT_EQ(gone.getServerContext(), 0);
}

TEST(ServerDescriptionRecords, RefusesShortRecords) {
    // The full sizes are 144 and 48. One short record is enough for a refusal, whichever of the
    // two it is.
    const struct {
        const char* what;
        std::int32_t infoSize;
        std::int32_t serviceSize;
    } cases[] = {
        {"short information record", 16, 48}, {"short service record", 144, 40}, {"zero sizes", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrunnelServerInfo info = infoFromBytes(0, "10.0.0.7", "desk", 1, 0);
        info.size = c.infoSize;
        TrunnelServiceRecord service;
        service.size = c.serviceSize;
        // Differs from makeFull(), as do the id, address and port, so a refusal that came after
        // some of the fields were written would show in the comparison.
        service.name = "Other/1";
        ObjectRef<ServerDescription> d = makeFull();
        // A second full description stands for the state before the call.
        ObjectRef<ServerDescription> before = makeFull();
        EXPECT_FALSE(d->assign(5, info, service));
        EXPECT_TRUE(d->equals(*before));
        // Compared separately, because equals ignores the unique id and a successful assign would
        // have replaced it.
        EXPECT_EQ(d->getUniqueId(), before->getUniqueId());
    }
}

} // namespace
} // namespace tz
