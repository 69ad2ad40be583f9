#include "foundation/storage/archive/XmlContentHandler.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/LocaleManager.h"

#include <atomic>
#include <cstring>

namespace tz {

// ---- XmlContentHandler -------------------------------------------------------------------------------

XmlContentHandler::~XmlContentHandler() { setParser(nullptr); }

void XmlContentHandler::setParser(IXmlParser* newParser) {
    if (newParser) {
        newParser->retain();
        newParser->setHandler(this);
    }
    if (parser) {
        if (parser != newParser) parser->setHandler(nullptr);
        parser->release();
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

/** Answers no definitions: the source until the configuration registry installs its own. */
String noDefinitions() { return String(); }

constinit std::atomic<ConditionalDefinitions::DefinitionsSource> defaultDefinitionsSource{&noDefinitions};
constinit std::atomic<ConditionalDefinitions::DefinitionsSource> definitionsSource{nullptr};

ConditionalDefinitions::DefinitionsSource currentDefinitionsSource() {
    const ConditionalDefinitions::DefinitionsSource source = definitionsSource.load();
    return source ? source : defaultDefinitionsSource.load();
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

/** included, excluded, or no rule for the name. */
enum class Answer { kIncluded, kExcluded, kUnknown };

Answer answer(const char* name, const char* data) {
    const bool empty = *data == 0;
    auto decide = [](bool included) { return included ? Answer::kIncluded : Answer::kExcluded; };
    if (std::strcmp(name, "platform") == 0) return decide(empty || std::strstr(data, "win"));
    if (std::strcmp(name, "platform_arch") == 0) return decide(empty || std::strstr(data, "win_arm64"));
    if (std::strcmp(name, "platform64") == 0 || std::strcmp(name, "desktop_platform") == 0)
        return decide(std::strcmp(data, "0") != 0);
    if (std::strcmp(name, "config") == 0) return decide(empty || equalsIgnoringCase(data, "release"));
    if (std::strcmp(name, "language") == 0)
        return decide(empty || std::strstr(data, ConditionalDefinitions::getLanguage()));
    if (std::strcmp(name, "defined") == 0) {
        if (empty) return Answer::kIncluded;
        const MutableCString definitions(currentDefinitionsSource()(), kEncodingASCII);
        return decide(std::strstr(definitions.str(), data));
    }
    return Answer::kUnknown;
}

} // namespace

void ConditionalDefinitions::setDefinitionsSource(DefinitionsSource source) {
    definitionsSource.store(source);
}

void ConditionalDefinitions::setDefaultDefinitionsSource(DefinitionsSource source) {
    defaultDefinitionsSource.store(source ? source : &noDefinitions);
}

const char* ConditionalDefinitions::getLanguage() {
    static const MutableCString language = [] {
        MutableCString code;
        code.assign(ZorvGetLocaleManager().getLanguage());
        return code;
    }();
    return language.str();
}

void ConditionalDefinitions::evaluate(const String& target, const String& data) {
    const MutableCString targetText(target, kEncodingASCII);
    const MutableCString dataText(data, kEncodingASCII);
    const bool previous = excluded;

    const char* name = targetText.str();
    bool nested = false;
    bool negated = false;
    if (startsWith(name, "nested:")) {
        nested = true;
        name += std::strlen("nested:");
    }
    if (startsWith(name, "not:")) {
        negated = true;
        name += std::strlen("not:");
    }

    switch (answer(name, dataText.str())) {
    case Answer::kIncluded:
        excluded = false;
        break;
    case Answer::kExcluded:
        excluded = true;
        break;
    case Answer::kUnknown:
        break;
    }
    if (negated) excluded = !excluded;
    if (nested && previous) excluded = true;
}

// ---- ConditionalContentHandler -----------------------------------------------------------------------

tresult ConditionalContentHandler::startElement(const IString* name, const IStringDictionary* attributes) {
    return conditions.isExcluded() ? kResultOk : onStartElement(name, attributes);
}

tresult ConditionalContentHandler::endElement(const IString* name) {
    return conditions.isExcluded() ? kResultOk : onEndElement(name);
}

tresult ConditionalContentHandler::characterData(const char16_t* characters, std::int32_t length,
                                                 bool isCData) {
    return conditions.isExcluded() ? kResultOk : onCharacterData(characters, length, isCData);
}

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
