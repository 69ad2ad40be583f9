// TextFile: a text file that scripts read and write line by line, and the reading of a whole text file
// into one String; TextResource: one text kept as a plain text document.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextStreamer.h"

namespace tz {

/** Holds one open text streamer, or none while closed. A clone shares the streamer. */
class TextFile : public Object {
    DECLARE_CLASS(TextFile, Object)
public:
    /** Closed. */
    TextFile() = default;
    TextFile(const TextFile& other);
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() override;

    /** The whole text of a file, each line followed by lineSeparator (also the last); encoding 0 lets the
        file's byte-order mark decide, UTF-8 without one. The empty text when the file cannot be opened or
        its content is not valid in the encoding. */
    static String loadString(const Url& location, String lineSeparator, TextEncoding encoding);
    /** The same, telling the cases apart: false (out empty) when the file cannot be opened or its content
        is not valid in the encoding. */
    [[nodiscard]] static bool loadString(const Url& location, const String& lineSeparator,
                                         TextEncoding encoding, String& out);

    /** Opens the file for writing in UTF-8, created when missing; an existing file is written on at its
        end. False (nothing changed) when it cannot be opened. */
    [[nodiscard]] bool openForWriting(const Url& location);
    /** Lets the streamer go; the file is closed afterwards. */
    void close();
    bool isOpen() const { return streamer.get() != nullptr; }
    /** Where the file was opened for writing; empty otherwise. */
    const Url& getLocation() const { return location; }

    /** The next line; false when closed or there is none. */
    bool readLine(String& line);
    /** Writes text, then a line end when asked; false when closed or the write failed. */
    [[nodiscard]] bool writeString(const String& text, bool appendLineEnd);
    /** True when closed or at the end of the stream. */
    bool isEndOfStream() const;

    Object* clone() const override;

    /** "endOfStream": 1 or 0; nothing can be set. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "readLine", "writeLine" (text), "writeString" (text) and "close". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    ObjectRef<ITextStreamer> streamer;
    Url location;
};

/** One text that saves itself to a stream, and loads itself from one, as a plain text document in an
    encoding. A loaded text always has CR LF line ends, whatever the stream used. */
class TextResource : public StorableObject {
    DECLARE_CLASS(TextResource, StorableObject)
public:
    TextResource() = default;
    TextResource(const TextResource& other);
    TextResource& operator=(const TextResource&) = delete;
    ~TextResource() override;

    const String& getText() const { return text; }
    void setText(const String& newText) { text = newText; }
    /** 'UTF8' unless set; any code the text library knows. */
    TextEncoding getEncoding() const { return encoding; }
    void setEncoding(TextEncoding newEncoding) { encoding = newEncoding; }
    /** Set: saved without a byte-order mark (documents in other encodings never have one). */
    bool getSaveOption() const { return saveOption; }
    void setSaveOption(bool state) { saveOption = state; }
    /** Set (the default): the last line loaded gets no line end. */
    bool getOmitFinalLineEnd() const { return omitFinalLineEnd; }
    void setOmitFinalLineEnd(bool state) { omitFinalLineEnd = state; }

    /** The plain text type; true. */
    bool getFormat(FileType& format) const override;
    /** Writes the text as it is; false when the encoding cannot hold it or the stream fails. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Replaces the text with the stream's lines, joined by CR LF. False, with the text left empty, when
        the stream's content is not valid in the encoding. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    Object* clone() const override;

private:
    String text;
    TextEncoding encoding = kEncodingUTF8;
    bool saveOption = false;
    bool omitFinalLineEnd = true;
};

} // namespace tz
