/*
 * Reads and writes text through a text streamer laid over a stream, which deals with the encoding.
 * A TextFile keeps the streamer made by openForWriting, and its reading, writing and end test all
 * depend on it; without one they answer as failed or at the end. The static loadString needs no
 * object and collects a file's lines into one String. TextResource holds the text itself and makes
 * a streamer just for one save or load. Both loaders gather lines in a local String and hand it
 * over only after hasFailed answers false.
 */
#include "foundation/storage/files/TextFile.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/File.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileTypes.h"

#include <cstring>

namespace tz {
namespace {

const MethodDefinition textFileMethods[] = {
    {"readLine", nullptr, nullptr}, {"writeLine", nullptr, nullptr}, {"writeString", nullptr, nullptr},
    {"close", nullptr, nullptr},    {nullptr, nullptr, nullptr},
};

const PropertyDefinition textFileProperties[] = {
    {"endOfStream", kTypeUnspecified, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

bool textMemberNamed(const char* name, const char* expected) {
    return name && std::strcmp(name, expected) == 0;
}

} // namespace

DEFINE_CLASS(TextFile, Object, "TextFile");
CLASS_INITIALIZER(TextFile) = ClassDescription::Initializer(TextFile::typeInfo)
                                  .classNamespace("Zorv")
                                  .methods(textFileMethods)
                                  .properties(textFileProperties)
                                  .registerClass();

// Both objects then use one streamer and so one position: a line read through the copy is gone for
// the original. Closing one of them drops only its own reference.
TextFile::TextFile(const TextFile& other) : Object(), streamer(other.streamer), location(other.location) {}

TextFile::~TextFile() {
    streamer.reset();
    location = Url();
}

Object* TextFile::clone() const { return new TextFile(*this); }

String TextFile::loadString(const Url& location, String lineSeparator, TextEncoding encoding) {
    String text;
    (void)loadString(location, lineSeparator, encoding, text); // this form answers the empty text then
    return text;
}

bool TextFile::loadString(const Url& location, const String& lineSeparator, TextEncoding encoding,
                          String& out) {
    // Cleared before the first return, so a failure further down leaves it empty.
    out.clear();
    ObjectRef<IStream> stream;
    stream.adopt(openFileStream(location, IFileSystem::kModeRead));
    if (!stream) return false;
    ObjectRef<ITextStreamer> reader;
    reader.adopt(ZorvCreateTextStreamer(stream, encoding, ITextStreamer::kReading, 0));
    if (!reader) return false;
    String text;
    // The String takes over the reference that readLine hands out. With ";" as separator, the
    // lines a and b become "a;b;".
    while (IString* line = reader->readLine()) {
        text.append(String(line, true));
        text.append(lineSeparator);
    }
    // A null line ends the loop at the end of the text and on a failure alike, so the gathered
    // lines count only after this check.
    if (reader->hasFailed()) return false;
    out = text;
    return true;
}

bool TextFile::openForWriting(const Url& newLocation) {
    ObjectRef<IStream> stream;
    stream.adopt(openFileStream(newLocation, IFileSystem::kModeCreateForWriting));
    if (!stream) return false;
    ObjectRef<ITextStreamer> writer;
    writer.adopt(ZorvCreateTextStreamer(stream, kEncodingUTF8, ITextStreamer::kWriting, 2));
    if (!writer) return false;
    // The members change only once both the stream and the streamer exist, so a failed call leaves
    // an earlier opened file in use.
    location = newLocation;
    streamer = writer;
    return true;
}

void TextFile::close() { streamer.reset(); }

bool TextFile::readLine(String& line) {
    line.clear();
    IString* text = streamer ? streamer->readLine() : nullptr;
    if (!text) return false;
    line = String(text, true);
    return true;
}

bool TextFile::writeString(const String& text, bool appendLineEnd) {
    return streamer && streamer->writeString(text.getText(), appendLineEnd);
}

bool TextFile::isEndOfStream() const { return !streamer || streamer->isEndOfStream(); }

bool TextFile::getProperty(Variant& value, const char* name) const {
    if (!textMemberNamed(name, "endOfStream")) return Object::getProperty(value, name);
    value = Variant(static_cast<std::int32_t>(isEndOfStream() ? 1 : 0));
    return true;
}

bool TextFile::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    if (textMemberNamed(method, "readLine")) {
        String line;
        // The result is dropped: a script gets the empty text for a blank line and at the end
        // alike, and must ask endOfStream beforehand to tell them apart.
        readLine(line);
        returnValue.setStringShared(line);
    } else if (textMemberNamed(method, "writeLine") || textMemberNamed(method, "writeString")) {
        // Without an argument the text is empty, so writeLine writes just a line end.
        const String text = message.getArgCount() > 0 ? message.getArg(0).asString() : String();
        const bool written = writeString(text, textMemberNamed(method, "writeLine"));
        returnValue = Variant(static_cast<std::int32_t>(written ? 1 : 0));
    } else if (textMemberNamed(method, "close")) {
        close();
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

// ---- TextResource -------------------------------------------------------------------------------------

DEFINE_CLASS(TextResource, StorableObject, "TextResource");
CLASS_INITIALIZER(TextResource) =
    ClassDescription::Initializer(TextResource::typeInfo).classNamespace("Zorv").done();

TextResource::TextResource(const TextResource& other)
    : StorableObject(other), text(other.text), encoding(other.encoding), saveOption(other.saveOption),
      omitFinalLineEnd(other.omitFinalLineEnd) {}

TextResource::~TextResource() = default;

Object* TextResource::clone() const { return new TextResource(*this); }

bool TextResource::getFormat(FileType& format) const {
    format = FileType::predefined(IFileTypeRegistry::kPlainText);
    return true;
}

bool TextResource::saveToStream(IStream& stream) const {
    const bool unicodeWithMark = encoding == kEncodingUTF8 || encoding == kEncodingUTF16LE;
    // A mark is allowed only for UTF-8 or UTF-16LE with saveOption off. UTF-8 with saveOption on
    // gives kNoByteOrderMark, and so does another encoding whatever saveOption says.
    const std::int32_t options = !unicodeWithMark || saveOption ? ITextStreamer::kNoByteOrderMark : 0;
    ObjectRef<ITextStreamer> writer;
    writer.adopt(ZorvCreateTextStreamer(&stream, encoding, ITextStreamer::kWriting, options));
    return writer && writer->writeString(text.getText(), false);
}

bool TextResource::loadFromStream(IStream& stream) {
    text.clear();
    ObjectRef<ITextStreamer> reader;
    reader.adopt(ZorvCreateTextStreamer(&stream, encoding, ITextStreamer::kReading, 0));
    if (!reader) return false;
    String loaded;
    while (IString* line = reader->readLine()) {
        loaded.append(String(line, true));
        // Asked after the line was read, isEndOfStream tells whether it was the last one. A stream
        // of a, line feed, b loads as a, CR LF, b; with omitFinalLineEnd off, another CR LF
        // follows b.
        if (!omitFinalLineEnd || !reader->isEndOfStream()) loaded.append(String::lineEnd(1));
    }
    if (reader->hasFailed()) return false;
    text = loaded;
    return true;
}

} // namespace tz
