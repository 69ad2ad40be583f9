/*
 * Checks text reading and writing at three levels: loading a whole file as one string, a TextFile
 * that scripts write to line by line, and a TextResource that loads and saves itself. Loading
 * unifies line ends and turns the bytes into text by their byte-order mark or a given encoding;
 * invalid bytes make the whole load fail. Open files append, and clones of one share what they
 * write through. Expected files are compared byte by byte, marks included, so a file has to be
 * closed or released before it is read back.
 */
#include "foundation/storage/files/TextFile.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/File.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tz {
namespace {

using filetest::TemporaryFolder;
using namespace std::string_literals;

// The separator most tests ask for; the expected texts spell it out as "\r\n".
const String kCRLF = String::lineEnd(1);

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Passes 0 unless a case names an encoding. Failure shows only as an empty string here, which
    // an empty file gives too; the overload with a bool answer tells the two apart.
    std::string load(const char* name, TextEncoding encoding = 0) {
        return TextFile::loadString(folder.url(name), kCRLF, encoding).toUTF8();
    }

    /** Calls a script method; the result as text, "<int:n>" for numbers, "<none>" for nothing and
        "<unhandled>" when the call was not handled. */
    static std::string call(TextFile& file, const char* method, const Variant& argument = Variant()) {
        ObjectRef<Message> message;
        // With no argument given, the message is built without one, instead of carrying a single
        // empty argument.
        message.adopt(argument.isEmpty() ? new Message(MutableCString(method))
                                         : new Message(MutableCString(method), argument));
        Variant result;
        // Asked before the result is looked at, because an unhandled call has none. Numbers come
        // next and get a form of their own, so that the number 0 cannot be mistaken for text.
        if (!file.invokeMethod(result, *message)) return "<unhandled>";
        if (result.isInt()) return "<int:" + std::to_string(result.asInt()) + ">";
        if (result.isEmpty()) return "<none>";
        return result.asString().toUTF8();
    }
    static std::int32_t endOfStream(const TextFile& file) {
        Variant value;
        // A non-fatal check, since the fatal kind cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(file.getProperty(value, "endOfStream"));
        return value.asInt();
    }

    TemporaryFolder folder;
};

TEST_F(TextFileTest, LoadStringEndsEveryLineWithTheSeparator) {
    struct Case {
        const char* name;
        std::string content;
        TextEncoding encoding;
        std::string expected;
    };
    // The separator follows the last line as well, even if the file does not end with a line
    // break: "x\ny" gives "x\r\ny\r\n". An empty file has no lines and so no separator. Marks are
    // dropped from the text. The "s" suffix keeps the zero bytes of the UTF-16 row, where a plain
    // literal would end at the first one.
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"two lines", "x\ny", kEncodingUTF8, "x\r\ny\r\n"},
        {"line ends of any kind", "a\r\nb\rc\n", 0, "a\r\nb\r\nc\r\n"},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9", 0, "h\xC3\xA9\r\n"},
        {"UTF-16 by its mark", "\xFF\xFEh\0\xE9\0\n\0"s, 0, "h\xC3\xA9\r\n"},
        {"Shift-JIS", "\x82\xA0", kEncodingShiftJIS, "\xE3\x81\x82\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("file.txt", c.content);
        EXPECT_EQ(load("file.txt", c.encoding), c.expected);
    }
    EXPECT_EQ(load("missing.txt"), "");
    // The location is of the folder type, so there is no file to read and the text stays empty.
    EXPECT_EQ(TextFile::loadString(folder.url("x", IUrl::kFolder), String("|"), 0).toUTF8(), "");
}

TEST_F(TextFileTest, InvalidTextIsAFailureNotAPartialText) {
    // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue one. The first line is
    // valid, and still nothing of it may be returned.
    folder.write("bad.txt", "first line\nsecond \xC3( line\n");
    EXPECT_EQ(load("bad.txt"), "");
    String text("previous");
    EXPECT_FALSE(TextFile::loadString(folder.url("bad.txt"), kCRLF, kEncodingUTF8, text));
    // The output is emptied on failure, so a caller never goes on with "previous" by mistake.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(TextFile::loadString(folder.url("missing.txt"), kCRLF, kEncodingUTF8, text));

    folder.write("good.txt", "fine");
    EXPECT_TRUE(TextFile::loadString(folder.url("good.txt"), String("|"), kEncodingUTF8, text));
    // The separator is free to choose and is added even to a single line without a line break.
    EXPECT_EQ(text.toUTF8(), "fine|");
}

TEST_F(TextFileTest, ClosedFileDoesNothing) {
    ObjectRef<Object> made;
    made.adopt(ClassList::instance().createObject("TextFile"));
    ASSERT_TRUE(made);
    auto* file = unknown_cast<TextFile>(made->asUnknown());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getTypeInfo().getClassNamespace(), "Zorv");

    // A file that was never opened counts as being at its end, so a script loop that reads until
    // then stops at once.
    EXPECT_EQ(endOfStream(*file), 1);
    EXPECT_EQ(call(*file, "readLine"), "");
    // Writing answers 0 rather than staying unhandled: the method exists, there is just nothing to
    // write to.
    EXPECT_EQ(call(*file, "writeLine", Variant("text")), "<int:0>");
    EXPECT_EQ(call(*file, "writeString", Variant("text")), "<int:0>");
    EXPECT_EQ(call(*file, "close"), "<none>");
    // Not among the methods a TextFile offers to scripts, in contrast to close(), which is handled
    // even without an open file.
    EXPECT_EQ(call(*file, "flush"), "<unhandled>");
    Variant value;
    EXPECT_FALSE(file->getProperty(value, "size"));
    EXPECT_FALSE(file->isOpen());
}

TEST_F(TextFileTest, ScriptsWriteLinesIntoAFileOpenedForWriting) {
    TextFile file;
    // The folder does not exist. After the failure the object has to look unopened, with no
    // location kept from the attempt.
    EXPECT_FALSE(file.openForWriting(folder.url("missing/log.txt")));
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.getLocation().isEmpty());

    ASSERT_TRUE(file.openForWriting(folder.url("log.txt")));
    EXPECT_TRUE(file.getLocation().isEqual(folder.url("log.txt")));
    EXPECT_EQ(call(file, "writeLine", Variant("first")), "<int:1>");
    EXPECT_EQ(call(file, "writeLine", Variant(42)), "<int:1>") << "a number writes an empty line";
    // writeString adds no line end, so the file below ends right after this word.
    EXPECT_EQ(call(file, "writeString", Variant(String::fromUTF8("caf\xC3\xA9"))), "<int:1>");
    EXPECT_EQ(endOfStream(file), 1) << "nothing to read in a file being written";
    EXPECT_EQ(call(file, "readLine"), "");
    // Closed before the file is read back, and the later writeLine must not reach it any more.
    EXPECT_EQ(call(file, "close"), "<none>");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(call(file, "writeLine", Variant("late")), "<int:0>");

    // Split into two literals because a hex escape takes in all hex digits that follow it: the "f"
    // of "first" would become part of \xBF.
    EXPECT_EQ(folder.read("log.txt"), "\xEF\xBB\xBF"
                                      "first\n\ncaf\xC3\xA9");
    // The file itself has plain "\n" line ends and a mark at its start. Reading it as a string
    // gives "\r\n" and no mark.
    EXPECT_EQ(load("log.txt"), "first\r\n\r\ncaf\xC3\xA9\r\n");
}

TEST_F(TextFileTest, OpeningAgainWritesOnAtTheEnd) {
    {
        // Ends with its block and without a call of close(), so its line has to be in the file
        // before second opens it.
        TextFile first;
        ASSERT_TRUE(first.openForWriting(folder.url("log.txt")));
        ASSERT_TRUE(first.writeString(String("one"), true));
    }
    TextFile second;
    ASSERT_TRUE(second.openForWriting(folder.url("log.txt")));
    ASSERT_TRUE(second.writeString(String("two"), true));
    second.close();
    EXPECT_EQ(folder.read("log.txt"), "\xEF\xBB\xBF"
                                      "one\ntwo\n")
        << "one mark, at the start only";
}

TEST_F(TextFileTest, ClonesShareTheStreamerAndMayGoInEitherOrder) {
    // Both passes write to the same file name. The second one appends to what the first left,
    // which is why the text appears twice after a single mark at the end of the test.
    for (bool originalFirst : {true, false}) {
        SCOPED_TRACE(originalFirst ? "original goes first" : "clone goes first");
        ObjectRef<TextFile> original;
        original = makeRef<TextFile>();
        ASSERT_TRUE(original->openForWriting(folder.url("shared.txt")));
        ObjectRef<Object> clone;
        clone.adopt(original->clone());
        auto* copy = unknown_cast<TextFile>(clone->asUnknown());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->getLocation().isEqual(original->getLocation()));

        if (originalFirst) {
            // The clone alone keeps the file open from here on and has to go on writing.
            original.reset();
            EXPECT_TRUE(copy->writeString(String("still open"), false));
            // Releases the last user of the file, so that it is closed before the next pass opens
            // it.
            clone.reset();
        } else {
            // Still owned by original; only the clone goes away on the next line.
            TextFile* kept = original.get();
            clone.reset();
            EXPECT_TRUE(kept->writeString(String("still open"), false));
            original.reset();
        }
    }
    EXPECT_EQ(folder.read("shared.txt"), "\xEF\xBB\xBFstill openstill open");
}

// ---- TextResource ---------------------------------------------------------------------------------------

using test::bytesOf;
using test::streamOf;

TEST(TextResource, LoadedTextUsesCRLFWhateverTheStreamUsed) {
    struct Case {
        const char* name;
        std::string bytes;
        bool omitFinalLineEnd;
        std::string text;
    };
    // Lines are joined with "\r\n", and the last line end is left out or kept by the flag. "a\n\n"
    // holds the lines "a" and "", giving "a\r\n\r\n", of which only the final line end goes, so
    // "a\r\n" remains.
    const Case cases[] = {
        {"two lines", "a\nb\n", true, "a\r\nb"},
        {"two lines, final line end kept", "a\nb", false, "a\r\nb\r\n"},
        {"mixed line ends", "a\rb\r\nc", true, "a\r\nb\r\nc"},
        {"empty stream", "", true, ""},
        {"empty line at the end", "a\n\n", true, "a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextResource resource;
        // Old text has to be replaced even when the stream is empty, where the result is an empty
        // text.
        resource.setText(String("old"));
        resource.setOmitFinalLineEnd(c.omitFinalLineEnd);
        auto stream = streamOf(c.bytes);
        EXPECT_TRUE(resource.loadFromStream(*stream));
        EXPECT_EQ(resource.getText().toUTF8(), c.text);
    }
}

TEST_F(TextFileTest, ObjectReadsItselfFromAFile) {
    folder.write("lyrics.txt", "la\nla");
    TextResource resource;
    EXPECT_TRUE(readObjectFromFile(folder.url("lyrics.txt"), resource));
    // The resource keeps its default setting here, which leaves out the final line end.
    EXPECT_EQ(resource.getText().toUTF8(), "la\r\nla");
    EXPECT_FALSE(readObjectFromFile(folder.url("missing.txt"), resource));
    // A lone C3 is the start of a UTF-8 sequence whose second byte is missing. The file can be
    // read, so the false comes from decoding.
    folder.write("bad.txt", "\xC3");
    EXPECT_FALSE(readObjectFromFile(folder.url("bad.txt"), resource)) << "the object's own answer";
}

TEST(TextResource, InvalidTextFailsToLoad) {
    TextResource resource;
    resource.setText(String("old"));
    // FF cannot occur in UTF-8. Neither the valid first line nor the old text may be left after
    // the failure.
    auto stream = streamOf("ok\n\xFF\xFE\xFD");
    EXPECT_FALSE(resource.loadFromStream(*stream));
    EXPECT_TRUE(resource.getText().isEmpty());
}

/** A byte-order mark only for UTF-8 and UTF-16LE, unless the save option says no. */
TEST(TextResource, SavesTheTextInItsEncoding) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        bool saveOption;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", kEncodingUTF8, false,
         "\xEF\xBB\xBF"
         "a\r\nb"},
        {"UTF-8, save option", kEncodingUTF8, true, "a\r\nb"},
        {"UTF-16LE", kEncodingUTF16LE, false,
         "\xFF\xFE"
         "a\0\r\0\n\0b\0"s},
        {"UTF-16BE", kEncodingUTF16BE, false, "\0a\0\r\0\n\0b"s},
        {"Shift-JIS", kEncodingShiftJIS, false, "a\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextResource resource;
        resource.setText(String("a\r\nb"));
        resource.setEncoding(c.encoding);
        // Set to true it suppresses the mark: the two UTF-8 rows differ in nothing but this flag
        // and the three bytes at the start.
        resource.setSaveOption(c.saveOption);
        ObjectRef<MemoryStream> stream;
        stream = makeRef<MemoryStream>();
        EXPECT_TRUE(resource.saveToStream(*stream));
        EXPECT_EQ(bytesOf(*stream), c.bytes);

        ObjectRef<Object> clone;
        // Cloned after the encoding is set. The UTF-16BE bytes have no mark to go by, so the clone
        // can read them only if it took over the encoding.
        clone.adopt(resource.clone());
        auto* copy = unknown_cast<TextResource>(clone->asUnknown());
        ASSERT_NE(copy, nullptr);
        // Back to the start, as saving has left the position at the end of the bytes.
        stream->seek(0, IStream::kSeekSet);
        EXPECT_TRUE(copy->loadFromStream(*stream)) << "the clone keeps the encoding";
        EXPECT_EQ(copy->getText().toUTF8(), "a\r\nb");
    }

    TextResource emoji;
    // This is U+1F600, for which Shift-JIS has no character. Saving has to fail instead of writing
    // a substitute.
    emoji.setText(String::fromUTF8("\xF0\x9F\x98\x80"));
    emoji.setEncoding(kEncodingShiftJIS);
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    EXPECT_FALSE(emoji.saveToStream(*stream));

    FileType format;
    EXPECT_TRUE(emoji.getFormat(format));
    EXPECT_EQ(format.getExtension().toUTF8(), "txt");
}

} // namespace
} // namespace tz
