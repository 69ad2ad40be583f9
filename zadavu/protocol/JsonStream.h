// JsonStream: a JSON reader that takes its text in pieces as they come (from an inflater, say) and hands
// long texts on in pieces too, so a document is never held whole, nor any text in it twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

class IJsonHandler;

/** The bytes of one document, a piece at a time. */
class JsonInput {
public:
    virtual ~JsonInput() = default;
    /** The next bytes: valid until the next call; empty at the end, or once the input failed. */
    virtual std::string_view next() = 0;
    /** Why the input ended before its last byte; empty when it did not. */
    virtual const std::string& failure() const = 0;
};

/** A receiver that takes the texts it wants as UTF-8 bytes in pieces, not as string objects: between
    beginText and endText come the text's bytes in order, cut anywhere, a character too. */
class IJsonTextPieces {
public:
    virtual bool beginText(const char* key) = 0;
    virtual bool addText(const char* bytes, std::size_t size) = 0;
    virtual bool endText() = 0;

protected:
    ~IJsonTextPieces() = default;
};

/** Hands the JSON document of input to handler as ZorvJsonParse does: the same documents parse, with
    the same events and the same bounds of nesting. A text handler wants comes through pieces when given,
    else as a string object; one it does not want comes as null, checked all the same. False, with error
    and the bytes read before it, when the document does not parse, the input failed (its failure then)
    or handler refused. */
bool readJsonStream(JsonInput& input, IJsonHandler& handler, IJsonTextPieces* pieces, std::string& error,
                    std::int64_t& position);

} // namespace tz
