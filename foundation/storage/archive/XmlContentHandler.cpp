/*
 * Gives XML handlers a default answer to each parser notification and lets processing instructions
 * switch off the content after them. A parser calls the handler; the conditional handler passes
 * instructions to its condition state and asks that state before forwarding elements or text to
 * the on... hooks. The definitions behind the conditions come from two process-wide function
 * pointers, shared by all handlers and reached through plain functions that return ASCII text.
 */
#include "foundation/storage/archive/XmlContentHandler.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"

#include <atomic>
#include <string>

namespace tz {

// ---- XmlContentHandler -------------------------------------------------------------------------------

XmlContentHandler::~XmlContentHandler() { setParser(nullptr); }

// The new parser is retained before the old one is released, so passing the parser already held
// cannot destroy it: its count goes up one and down one, and its handler stays set.
void XmlContentHandler::setParser(IXmlParser* newParser) {
    if (newParser) {
        newParser->retain();
        newParser->setHandler(this);
    }
    if (parser) {
        if (parser != newParser) parser->setHandler(nullptr);
        parser->release(); // the parser held before
    }
    parser = newParser;
}

tresult XmlContentHandler::startElement(const IString*, const IStringDictionary*) { return kResultOk; }
tresult XmlContentHandler::endElement(const IString*) { return kResultOk; }
tresult XmlContentHandler::characterData(const char16_t*, std::int32_t, bool) { return kResultOk; }
tresult XmlContentHandler::processingInstruction(const IString*, const IString*) { return kResultOk; }
tresult XmlContentHandler::startDocument() { return kResultOk; }
tresult XmlContentHandler::endDocument() { return kResultOk; }

// ---- ConditionalDefinitions --------------------------------------------------------------------------

namespace {

constinit std::atomic<ConditionalDefinitions::DefinitionsSource> definitionsSource{nullptr};
constinit std::atomic<ConditionalDefinitions::DefinitionsSource> defaultDefinitionsSource{nullptr};

// The result is a copy, since the converted text dies with the temporary. A null source gives
// empty text, which covers a call arriving after the pointer was cleared.
std::string asciiText(ConditionalDefinitions::DefinitionsSource source) {
    return source ? std::string(MutableCString(source(), kEncodingASCII).str()) : std::string();
}
std::string currentDefinitions() { return asciiText(definitionsSource.load()); }
std::string defaultDefinitions() { return asciiText(defaultDefinitionsSource.load()); }

} // namespace

// The pointer is stored before the adapter is registered, so the adapter finds the new source on
// its first call.
void ConditionalDefinitions::setDefinitionsSource(DefinitionsSource source) {
    definitionsSource.store(source);
    Conditions::setDefinitionsSource(source ? &currentDefinitions : nullptr);
}

void ConditionalDefinitions::setDefaultDefinitionsSource(DefinitionsSource source) {
    defaultDefinitionsSource.store(source);
    Conditions::setDefaultDefinitionsSource(source ? &defaultDefinitions : nullptr);
}

// Both converted strings live until the call returns; their pointers are not valid after it.
void ConditionalDefinitions::evaluate(const String& target, const String& data) {
    conditions.evaluate(MutableCString(target, kEncodingASCII).str(),
                        MutableCString(data, kEncodingASCII).str());
}

// ---- ConditionalContentHandler -----------------------------------------------------------------------

tresult ConditionalContentHandler::startElement(const IString* name, const IStringDictionary* attributes) {
    return conditions.isExcluded() ? kResultOk : onStartElement(name, attributes);
}

// Checked apart from the start: if an instruction inside an element begins an exclusion,
// onStartElement has run but onEndElement is not called for it.
tresult ConditionalContentHandler::endElement(const IString* name) {
    return conditions.isExcluded() ? kResultOk : onEndElement(name);
}

tresult ConditionalContentHandler::characterData(const char16_t* characters, std::int32_t length,
                                                 bool isCData) {
    return conditions.isExcluded() ? kResultOk : onCharacterData(characters, length, isCData);
}

// Not gated by isExcluded, since an excluded stretch could otherwise never be ended by a later
// instruction.
tresult ConditionalContentHandler::processingInstruction(const IString* target, const IString* data) {
    conditions.evaluate(String(const_cast<IString*>(target), false),
                        String(const_cast<IString*>(data), false));
    return kResultOk;
}

tresult ConditionalContentHandler::onStartElement(const IString*, const IStringDictionary*) {
    return kResultOk;
}
tresult ConditionalContentHandler::onEndElement(const IString*) { return kResultOk; }
tresult ConditionalContentHandler::onCharacterData(const char16_t*, std::int32_t, bool) { return kResultOk; }

} // namespace tz
