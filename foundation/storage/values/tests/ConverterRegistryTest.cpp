/*
 * Checks how a registry passes conversion, provision and contribution requests to its lists of
 * handlers, and how an object is written to a URL. The fake handlers give preset answers and
 * append their names to a log shared by the test, so comparing the log with an exact list proves
 * both who was asked and in what order. The fixture keeps one reference to each handler it makes,
 * next to those the registry holds, which lets tests read reference counts and still use a handler
 * after its removal. The last tests use a temporary folder in place of the registry.
 */
#include "foundation/storage/values/ConverterRegistry.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// An Item does not answer to this kind, so a request for it with an Item has to go on to the
// registered converters.
constexpr UID kWanted{0x6B1D0C5E, 0x33A1, 0x4F0E, 0x9C, 0x2B, 0x11, 0x5A, 0x7E, 0x40, 0xD2, 0x01};
// Given to Tagged as its class identifier below. It names a class and not an interface, so a match
// on it has to come from the object's type information.
constexpr UID kTaggedClass{0x2A4C8E10, 0x5B7D, 0x4E21, 0x8F, 0x33, 0x90, 0x12, 0xAB, 0xCD, 0xEF, 0x45};

using Log = std::vector<std::string>;

/** An object whose class carries an identifier. */
class Tagged : public Object {
public:
    static ClassDescription typeInfo;
    ClassDescription& getTypeInfo() const override { return typeInfo; }
};
ClassDescription Tagged::typeInfo(&Object::typeInfo, nullptr, "Tagged");
// The constant exists for its side effect: its initializer attaches the identifier before the
// tests run. It must stay below the definition of typeInfo, because dynamic initialisation within
// one unit goes from top to bottom.
const bool taggedReady = ClassDescription::Initializer(Tagged::typeInfo).classID(kTaggedClass).done();

/** An object that is a contribution item itself. */
class Item : public Implements<Object, IContributionItem> {};

using test::countOf;

// The answer of canConvert and the result of convert are set independently. With can true and no
// result, the fake promises a conversion and then fails to deliver it, which is how the tests make
// the registry move on to the next handler.
class FakeConverter : public SimpleInterfaceObject<IConverter> {
public:
    FakeConverter(const char* name, Log& log, bool can, IUnknown* result = nullptr)
        : name(name), log(log), can(can), result(result) {}
    // Logging from the destructor makes the moment of the last release visible to a test, which
    // also means that the log has to outlive the handler.
    ~FakeConverter() override { log.push_back(name + " gone"); }
    bool canConvert(IUnknown*, const UID&) override {
        log.push_back(name + " can");
        // Runs in the middle of the registry's walk over its converters, so a test can change the
        // list while it is being read.
        if (onAsk) onAsk();
        return can;
    }
    IUnknown* convert(IUnknown*, const UID&) override {
        log.push_back(name + " convert");
        // The caller receives a reference of its own and must release it, while the fake keeps its
        // plain pointer.
        if (result) result->retain();
        return result;
    }
    std::string name;
    Log& log;
    bool can;
    // Not counted: the object belongs to the test and has to stay alive for as long as convert may
    // be called.
    IUnknown* result;
    std::function<void()> onAsk;
};

// The counterpart of FakeConverter for the provider list, with the same split between promising
// and delivering. The three arguments are ignored, so tests may pass null for them.
class FakeProvider : public SimpleInterfaceObject<IObjectProvider> {
public:
    FakeProvider(const char* name, Log& log, bool can, IUnknown* result = nullptr)
        : name(name), log(log), can(can), result(result) {}
    ~FakeProvider() override { log.push_back(name + " gone"); }
    bool canProvide(IUnknown*, IUnknown*, IUnknown*) override {
        log.push_back(name + " can");
        return can;
    }
    IUnknown* provide(IUnknown*, IUnknown*, IUnknown*) override {
        log.push_back(name + " provide");
        if (result) result->retain();
        return result;
    }
    std::string name;
    Log& log;
    bool can;
    IUnknown* result;
};

// Leaves the sink alone whatever it answers, so an item found in a sink was put there by the
// registry itself.
class FakeContributor : public SimpleInterfaceObject<IContributor> {
public:
    FakeContributor(const char* name, Log& log, bool answer) : name(name), log(log), answer(answer) {}
    ~FakeContributor() override { log.push_back(name + " gone"); }
    const char* getName() override { return name.c_str(); }
    bool getTitle(String&) override { return false; }
    bool contribute(IContributionSink*, IUnknown*, IUnknown*) override {
        log.push_back(name + " contribute");
        return answer;
    }
    std::string name;
    Log& log;
    bool answer;
};

class FakeSink : public SimpleInterfaceObject<IContributionSink> {
public:
    // Both vectors grow together, so items[i] arrived with flags[i]. The item pointer is stored
    // without a reference and is good only while the test's own object lives.
    void addItem(IContributionItem* item, std::int32_t flags) override {
        items.push_back(item);
        this->flags.push_back(flags);
    }
    std::vector<IContributionItem*> items;
    std::vector<std::int32_t> flags;
};

/** Owns what a test makes; the registry is released before the handlers' last references go. */
class ConverterRegistryTest : public ::testing::Test {
protected:
    // The reference that comes with new is adopted into owned, so the returned pointer is a
    // borrowed one. It stays usable after the registry drops the handler, until owned is cleared.
    template <class T, class... Args>
    T* make(Args&&... args) {
        T* handler = new T(std::forward<Args>(args)...);
        owned.emplace_back().adopt(static_cast<RefCounted*>(handler));
        return handler;
    }
    void TearDown() override {
        registry.reset();
        owned.clear();
    }

    // Handlers hold a reference to this log and write to it while being destroyed. TearDown lets
    // go of the registry and of owned while the log still exists.
    Log log;
    ObjectRef<ConverterRegistry> registry{nullptr};
    std::vector<ObjectRef<IUnknown>> owned;

    void SetUp() override { registry = makeRef<ConverterRegistry>(); }
};

// No converter is registered here, so a positive answer can come only from the object: through an
// interface it implements, or through the identifier of its class.
TEST_F(ConverterRegistryTest, AnswersForTheObjectItselfFirst) {
    Item item;
    Tagged tagged;
    EXPECT_TRUE(registry->canConvert(item.asUnknown(), IContributionItem::iid));
    EXPECT_TRUE(registry->canConvert(tagged.asUnknown(), kTaggedClass));
    EXPECT_FALSE(registry->canConvert(item.asUnknown(), kWanted));
    EXPECT_FALSE(registry->canConvert(nullptr, IContributionItem::iid));
    EXPECT_FALSE(registry->canConvert(item.asUnknown(), kNullUID));
    EXPECT_EQ(countOf(&item), 1) << "the interface asked for is given back";

    IUnknown* face = registry->convert(item.asUnknown(), IContributionItem::iid);
    ASSERT_NE(face, nullptr);
    // The cast goes through IContributionItem because an object with several interface bases can
    // have more than one IUnknown address. The expected pointer is the one that belongs to the
    // requested interface.
    EXPECT_EQ(face, static_cast<IUnknown*>(static_cast<IContributionItem*>(&item)));
    EXPECT_EQ(countOf(&item), 2);
    face->release();

    // A match on the class gives back the object's own IUnknown, and it is counted just like an
    // interface, so the caller has to release it.
    IUnknown* itself = registry->convert(tagged.asUnknown(), kTaggedClass);
    EXPECT_EQ(itself, tagged.asUnknown());
    EXPECT_EQ(countOf(&tagged), 2);
    itself->release();
}

// Asking must leave the count at 1, while converting raises it to 2 until the caller releases the
// face.
TEST_F(ConverterRegistryTest, ObjectFaceIsCountedLikeEveryOtherAnswer) {
    Tagged tagged;
    EXPECT_TRUE(registry->canConvert(tagged.asUnknown(), IObject::iid));
    EXPECT_EQ(countOf(&tagged), 1);
    IUnknown* face = registry->convert(tagged.asUnknown(), IObject::iid);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(countOf(&tagged), 2);
    face->release();
    EXPECT_EQ(countOf(&tagged), 1);
}

TEST_F(ConverterRegistryTest, TheNullKindIsNeverConverted) {
    Item item;
    // This converter would accept anything and has a result ready, so the refusals below must come
    // from a check made before the list is walked.
    registry->addConverter(make<FakeConverter>("a", log, true, item.asUnknown()));
    EXPECT_EQ(registry->convert(item.asUnknown(), kNullUID), nullptr);
    EXPECT_FALSE(registry->canConvert(item.asUnknown(), kNullUID));
    EXPECT_TRUE(log.empty()) << "converters are not asked";
}

// Four handlers cover the cases: a refuses although it has a result, b accepts but delivers null,
// c delivers, and d must not be reached.
TEST_F(ConverterRegistryTest, ConvertersAreAskedInOrder) {
    Item item;
    Tagged result;
    registry->addConverter(make<FakeConverter>("a", log, false, result.asUnknown()));
    registry->addConverter(make<FakeConverter>("b", log, true));
    registry->addConverter(make<FakeConverter>("c", log, true, result.asUnknown()));
    registry->addConverter(make<FakeConverter>("d", log, true, result.asUnknown()));
    // A null handler adds no node, so the count stays at 4.
    registry->addConverter(nullptr);
    EXPECT_EQ(registry->countConverters(), 4);

    EXPECT_TRUE(registry->canConvert(item.asUnknown(), kWanted));
    EXPECT_EQ(log, (Log{"a can", "b can"}));

    log.clear();
    // canConvert stopped at b's promise, but convert finds that b returns null and goes on to c. A
    // positive canConvert is therefore no guarantee that the handler which gave it will supply the
    // object.
    IUnknown* converted = registry->convert(item.asUnknown(), kWanted);
    EXPECT_EQ(converted, result.asUnknown());
    EXPECT_EQ(log, (Log{"a can", "b can", "b convert", "c can", "c convert"}));
    converted->release();
}

TEST_F(ConverterRegistryTest, RemovingTakesTheFirstNodeOfAHandler) {
    Item item;
    FakeConverter* x = make<FakeConverter>("x", log, false);
    FakeConverter* y = make<FakeConverter>("y", log, false);
    registry->addConverter(x);
    registry->addConverter(y);
    registry->addConverter(x);
    // Two nodes for x plus the reference in owned make 3.
    EXPECT_EQ(countOf(x), 3) << "one reference per node";

    registry->removeConverter(x);
    EXPECT_EQ(countOf(x), 2);
    registry->canConvert(item.asUnknown(), kWanted);
    // The nodes were x, y, x. Losing the first leaves y, x; losing the last would have logged x
    // before y.
    EXPECT_EQ(log, (Log{"y can", "x can"}));

    // Removing a handler that was never added changes nothing.
    registry->removeConverter(make<FakeConverter>("absent", log, false));
    EXPECT_EQ(registry->countConverters(), 2);
}

TEST_F(ConverterRegistryTest, HandlersMayRemoveThemselvesWhileAsked) {
    Item item;
    FakeConverter* leaving = make<FakeConverter>("leaving", log, false);
    // The handler takes its own node out during its canConvert call. The walk must still reach the
    // next handler, and owned keeps this one alive until its call has returned. The captured
    // pointer is uncounted, so the handler does not hold itself.
    leaving->onAsk = [this, leaving] { registry->removeConverter(leaving); };
    registry->addConverter(leaving);
    registry->addConverter(make<FakeConverter>("staying", log, false));
    EXPECT_FALSE(registry->canConvert(item.asUnknown(), kWanted));
    EXPECT_EQ(log, (Log{"leaving can", "staying can"}));
    EXPECT_EQ(registry->countConverters(), 1);
}

// Providers follow the same rules as converters: the first promise settles canProvide, while
// provide passes over b's null result and takes c's. An empty list answers false and null.
TEST_F(ConverterRegistryTest, ProvidersAnswerInOrder) {
    Tagged result;
    EXPECT_FALSE(registry->canProvide(nullptr, nullptr, nullptr));
    EXPECT_EQ(registry->provide(nullptr, nullptr, nullptr), nullptr);

    registry->addProvider(make<FakeProvider>("a", log, false, result.asUnknown()));
    registry->addProvider(make<FakeProvider>("b", log, true));
    registry->addProvider(make<FakeProvider>("c", log, true, result.asUnknown()));
    registry->addProvider(make<FakeProvider>("d", log, true, result.asUnknown()));

    EXPECT_TRUE(registry->canProvide(nullptr, nullptr, nullptr));
    EXPECT_EQ(log, (Log{"a can", "b can"}));

    log.clear();
    IUnknown* provided = registry->provide(nullptr, nullptr, nullptr);
    EXPECT_EQ(provided, result.asUnknown());
    EXPECT_EQ(log, (Log{"a can", "b can", "b provide", "c can", "c provide"}));
    provided->release();

    FakeProvider* last = make<FakeProvider>("e", log, false);
    registry->addProvider(last);
    registry->removeProvider(last);
    EXPECT_EQ(registry->countProviders(), 4);
}

// Contributors differ from the other lists in that a positive answer does not end the walk. The
// answer of a is kept although b and c say no after it.
TEST_F(ConverterRegistryTest, EveryContributorIsOffered) {
    Tagged object;
    FakeSink sink;
    registry->addContributor(make<FakeContributor>("a", log, true));
    registry->addContributor(make<FakeContributor>("b", log, false));
    FakeContributor* c = make<FakeContributor>("c", log, false);
    registry->addContributor(c);

    EXPECT_TRUE(registry->contribute(&sink, object.asUnknown(), nullptr));
    EXPECT_EQ(log, (Log{"a contribute", "b contribute", "c contribute"}));

    log.clear();
    registry->removeContributor(c);
    // Still valid after the removal because owned holds c. Its changed answer plays no part, as
    // the log shows that it was not called.
    c->answer = true;
    EXPECT_TRUE(registry->contribute(&sink, object.asUnknown(), nullptr));
    EXPECT_EQ(log, (Log{"a contribute", "b contribute"}));
    EXPECT_TRUE(sink.items.empty());
}

// An object that is itself a contribution item is handed to the sink with the kDirect flag, and
// that alone makes the answer true. A Tagged object is no item, so the contributor is asked and
// its refusal becomes the result.
TEST_F(ConverterRegistryTest, ItemsGoStraightToTheSink) {
    Item item;
    FakeSink sink;
    registry->addContributor(make<FakeContributor>("a", log, false));
    EXPECT_TRUE(registry->contribute(&sink, item.asUnknown(), nullptr));
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items[0], static_cast<IContributionItem*>(&item));
    EXPECT_EQ(sink.flags[0], IContributionSink::kDirect);
    EXPECT_TRUE(log.empty()) << "contributors are not asked";

    Tagged plain;
    EXPECT_FALSE(registry->contribute(&sink, plain.asUnknown(), nullptr));
    EXPECT_EQ(log, (Log{"a contribute"}));
}

TEST_F(ConverterRegistryTest, AnswersItsFaces) {
    for (const UID& iid : {IConverterRegistry::iid, IConverterRegistry::iid2, IConverter::iid}) {
        ObjectRef<IConverterRegistry> face;
        void* out = nullptr;
        ASSERT_EQ(registry->queryInterface(iid, &out), kResultOk);
        // The untyped pointer is read as IConverterRegistry for the IConverter identifier too, so
        // the query must give the same address for all three. Adopting it gives the query's
        // reference back at the end of each pass.
        face.adopt(static_cast<IConverterRegistry*>(out));
        EXPECT_EQ(face.get(), static_cast<IConverterRegistry*>(registry.get()));
    }
    ObjectRef<IObjectProvider> provider;
    provider.adopt(queryInterface<IObjectProvider>(registry->asUnknown()));
    EXPECT_EQ(provider.get(), static_cast<IObjectProvider*>(registry.get()));
    ObjectRef<IContributor> contributor;
    contributor.adopt(queryInterface<IContributor>(registry->asUnknown()));
    ASSERT_TRUE(contributor);
    EXPECT_STREQ(contributor->getName(), "");
    String title;
    EXPECT_FALSE(contributor->getTitle(title));
    // The registry has no class description of its own and reports the one of Object.
    EXPECT_EQ(&registry->getTypeInfo(), &Object::typeInfo);
}

// Handlers are added in the opposite order of their lists' release, so the log shows that the
// order of the lists counts: converters, then providers, then contributors. Within a list the
// first one added goes first.
TEST_F(ConverterRegistryTest, ReleasesItsHandlersListByList) {
    registry->addContributor(make<FakeContributor>("contributor", log, false));
    registry->addProvider(make<FakeProvider>("provider", log, false));
    registry->addConverter(make<FakeConverter>("first", log, false));
    registry->addConverter(make<FakeConverter>("second", log, false));
    owned.clear(); // the registry holds the only references now
    registry.reset();
    EXPECT_EQ(log, (Log{"first gone", "second gone", "provider gone", "contributor gone"}));
}

TEST(ConverterRegistryInstance, IsMadeOnceAndLeftToTheKernel) {
    ConverterRegistry& registry = ConverterRegistry::instance();
    EXPECT_EQ(&ConverterRegistry::instance(), &registry);
    bool listed = false;
    // Either of the kernel's two cleanup lists will do; what matters is that the shared instance
    // is found in one of them.
    for (bool early : {true, false})
        for (const Kernel::CleanupEntry& entry : Kernel::instance().getCleanupList(early))
            listed = listed || entry.object == registry.asUnknown();
    EXPECT_TRUE(listed);
}

/** Writes a fixed text, or answers a failure code after writing part of it. */
class TextWriter : public SimpleInterfaceObject<IWritableObject> {
public:
    tresult answer = kResultOk;
    // Starts at a value that no test passes, so an option that was not handed on would show.
    std::int32_t lastOptions = -1;

    tresult writeToStream(IStream& stream, std::int32_t options) override {
        lastOptions = options;
        // The text goes out before the answer is given, so a failure reaches the caller when the
        // stream already holds data.
        stream.write("new content", 11);
        return answer;
    }
};

/** A temporary folder to write to. */
class WriteObjectToUrlTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is written without
    // a valid folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Lists the direct entries only, in whatever order the file system gives them. A comparison
    // with more than one name would need sorting first.
    std::vector<std::string> entriesOf(const filetest::TemporaryFolder& where) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(where.path))
            names.push_back(entry.path().filename().string());
        return names;
    }

    filetest::TemporaryFolder folder;
};

TEST_F(WriteObjectToUrlTest, ReplacesTheFileOnlyOnSuccess) {
    ObjectRef<TextWriter> writer;
    writer = makeRef<TextWriter>();
    folder.write("out.txt", "old content");

    EXPECT_EQ(writeObjectToUrl(*writer, folder.url("out.txt"), 7), kResultOk);
    EXPECT_EQ(writer->lastOptions, 7);
    EXPECT_EQ(folder.read("out.txt"), "new content");

    folder.write("out.txt", "old content");
    writer->answer = kNoInterface;
    // The writer's own code comes back unchanged, and the old file survives although new content
    // had already been written to the stream.
    EXPECT_EQ(writeObjectToUrl(*writer, folder.url("out.txt"), 0), kNoInterface);
    EXPECT_EQ(folder.read("out.txt"), "old content");

    writer->answer = kResultOk;
    // The writer would succeed here, so the failure comes from the target, whose folder does not
    // exist. The listing below shows that the folder was not created and that neither failed
    // attempt left a file behind.
    EXPECT_EQ(writeObjectToUrl(*writer, folder.url("missing/out.txt"), 0), kResultFailed);
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"out.txt"});
}

} // namespace
} // namespace tz
