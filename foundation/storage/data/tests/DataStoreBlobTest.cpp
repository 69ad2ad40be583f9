// Blob values of stored records: bytes written through the record writer come back byte for byte, apart
// from text and from no value at all.
#include "foundation/storage/data/DataStore.h"

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/files/RecordStore.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {

/** A record with a name and one value that is a blob, a text or nothing, as the case asks. */
class Sample : public DataRecord {
    DECLARE_CLASS(Sample, DataRecord)
public:
    enum Kind { kNothing, kBlob, kText };

    bool save(IDataRecordWriter& writer) const override {
        writer.setText("name", name);
        // setBlob takes a pointer and a length, so a zero byte inside the payload does not end it;
        // a text goes through String instead. The last branch still names the property, with an
        // empty Variant as its value.
        if (kind == kBlob)
            writer.setBlob("payload", bytes.data(), bytes.size());
        else if (kind == kText)
            writer.setText("payload", String::fromUTF8(bytes));
        else
            writer.setValue("payload", Variant());
        return true;
    }
    bool load(const IDataRecordReader& reader) override {
        name = reader.getText("name");
        // The one payload is read in three ways, as blob, as text and as Variant, whatever kind
        // was written, so the test can also check what the readers that do not fit the stored kind
        // answer.
        loadedBlob = reader.getBlob("payload", blobRead);
        textRead = reader.getText("payload").toUTF8();
        valueWasEmpty = reader.getValue("payload").kind() == Variant::kEmpty;
        return true;
    }

    String name;
    Kind kind = kNothing;
    std::string bytes;

    bool loadedBlob = false;
    // A marker: a getBlob that answers false must leave its output alone. An empty blob has to
    // replace it with an empty string, which tells that case from no value at all.
    std::string blobRead = "untouched";
    std::string textRead;
    bool valueWasEmpty = false;
};

namespace {
// The entry with the null name ends the list. The cases below store a blob, a text and a null
// under the one declaration of payload.
const PropertyDefinition sampleProperties[] = {{"name", kTypeString, nullptr, nullptr},
                                               {"payload", kTypeObject, nullptr, nullptr},
                                               {nullptr, 0, nullptr, nullptr}};
} // namespace

DEFINE_CLASS(Sample, DataRecord, "Sample");
CLASS_INITIALIZER(Sample) =
    ClassDescription::Initializer(Sample::typeInfo).properties(sampleProperties).done();

namespace {

// kind and bytes are what gets written; readAsBlob is the answer expected from getBlob, and
// textRead what getText gives, which is empty for blobs and for no value.
struct BlobCase {
    const char* name;
    Sample::Kind kind;
    std::string bytes;
    bool readAsBlob;
    const char* textRead;
};

class DataStoreBlob : public ::testing::TestWithParam<BlobCase> {};

TEST_P(DataStoreBlob, ComesBackAsWritten) {
    const BlobCase& entry = GetParam();
    DataStore store{Url::makeMemoryUrl(String("tests"), String("blobs"))};
    ASSERT_TRUE(store.registerRecordClass(Sample::typeInfo));
    auto written = makeRef<Sample>();
    written->name = String("first");
    written->kind = entry.kind;
    written->bytes = entry.bytes;
    ASSERT_TRUE(store.addItem(written.get()));
    ASSERT_TRUE(store.commit(true));

    // The engine holds bytes as a blob, text as text.
    IRecordStore* engine = store.getBackend();
    ASSERT_NE(engine, nullptr);
    ObjectRef<IRecordCursor> cursor = adoptRef(engine->query("Sample", nullptr));
    ASSERT_TRUE(cursor);
    std::int64_t rowId = -1;
    RecordFields fields;
    ASSERT_TRUE(cursor->next(rowId, fields));
    // Starts as null, so a row that has no payload field counts the same as one whose field holds
    // null.
    RecordValue::Kind stored = RecordValue::kNull;
    for (const RecordField& field : fields)
        if (field.name == "payload") stored = field.value.kind;
    EXPECT_EQ(stored, entry.kind == Sample::kBlob   ? RecordValue::kBlob
                      : entry.kind == Sample::kText ? RecordValue::kText
                                                    : RecordValue::kNull);
    cursor.reset();

    Iterator* records = store.query(Sample::typeInfo);
    ASSERT_NE(records, nullptr);
    // The record is borrowed from the iterator, so it is checked in full before the iterator is
    // released.
    auto* read = unknown_cast<Sample>(records->nextObject());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, String("first"));
    EXPECT_EQ(read->loadedBlob, entry.readAsBlob);
    EXPECT_EQ(read->blobRead, entry.readAsBlob ? entry.bytes : std::string("untouched"));
    EXPECT_EQ(read->textRead, entry.textRead);
    if (entry.kind != Sample::kText) {
        EXPECT_TRUE(read->valueWasEmpty) << "a blob has no Variant form";
    }
    records->release();
}

// The length 6 is given because std::string would otherwise stop at the first zero byte and keep
// just "a". The six bytes are a, zero, b, 0xff, 0x80 and zero, so the blob also ends in a zero
// that must not be dropped.
INSTANTIATE_TEST_SUITE_P(Cases, DataStoreBlob,
                         ::testing::Values(BlobCase{"bytes_with_zeros_and_high_bytes", Sample::kBlob,
                                                    std::string("a\0b\xff\x80\0", 6), true, ""},
                                           BlobCase{"empty_blob", Sample::kBlob, std::string(), true, ""},
                                           BlobCase{"text_is_no_blob", Sample::kText, std::string("YWJj"),
                                                    false, "YWJj"},
                                           BlobCase{"no_value", Sample::kNothing, std::string(), false, ""}),
                         test::CaseName());

} // namespace
} // namespace tz
