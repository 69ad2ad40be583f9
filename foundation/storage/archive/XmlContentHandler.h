// XmlContentHandler: the base of the system's XML content handlers; ConditionalDefinitions and
// ConditionalContentHandler: processing instructions that switch the reading of what follows on or off.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "platform/text/Conditions.h"
#include "platform/text/Xml.h"

namespace tz {

/** Answers every notification with success and does nothing. Holds the parser that calls it; the parser
    does not hold its handler, so the handler tells the parser when it goes. */
class XmlContentHandler : public SimpleInterfaceObject<IXmlContentHandler> {
public:
    XmlContentHandler() = default;
    /** Sets a null handler on the parser it holds, then releases it. */
    ~XmlContentHandler() override;
    XmlContentHandler(const XmlContentHandler&) = delete;
    XmlContentHandler& operator=(const XmlContentHandler&) = delete;

    /** Keeps parser (retained) and makes this its handler; null lets the current parser go. */
    void setParser(IXmlParser* parser);
    IXmlParser* getParser() const { return parser; }

    tresult startElement(const IString* name, const IStringDictionary* attributes) override;
    tresult endElement(const IString* name) override;
    tresult characterData(const char16_t* characters, std::int32_t length, bool isCData) override;
    tresult processingInstruction(const IString* target, const IString* data) override;
    tresult startDocument() override;
    tresult endDocument() override;

private:
    IXmlParser* parser = nullptr;
};

/** The condition state of a document being read: the archive's face of the one evaluation of conditional
    instructions (platform/text/Conditions), reading its definitions as text objects. */
class ConditionalDefinitions {
public:
    /** The text of the configuration value "XML.Parsers" / "definitions" (empty when absent). */
    using DefinitionsSource = String (*)();

    /** Switches excluded by the instruction, as Conditions::evaluate does. */
    void evaluate(const String& target, const String& data);

    bool isExcluded() const { return conditions.isExcluded(); }
    void setExcluded(bool state) { conditions.setExcluded(state); }

    /** Where "defined" finds its definitions; null restores the default source. */
    static void setDefinitionsSource(DefinitionsSource source);
    /** The source that null restores: none, until the configuration registry installs the
        one reading its value "XML.Parsers" / "definitions". */
    static void setDefaultDefinitionsSource(DefinitionsSource source);

private:
    Conditions conditions;
};

/** A content handler whose processing instructions switch the content that follows on or off: while it
    is excluded, element and character-data notifications answer success without reaching the on...
    hooks. Processing instructions are always evaluated. */
class ConditionalContentHandler : public XmlContentHandler {
public:
    tresult startElement(const IString* name, const IStringDictionary* attributes) final;
    tresult endElement(const IString* name) final;
    tresult characterData(const char16_t* characters, std::int32_t length, bool isCData) final;
    tresult processingInstruction(const IString* target, const IString* data) final;

    ConditionalDefinitions& getConditions() { return conditions; }

protected:
    virtual tresult onStartElement(const IString* name, const IStringDictionary* attributes);
    virtual tresult onEndElement(const IString* name);
    virtual tresult onCharacterData(const char16_t* characters, std::int32_t length, bool isCData);

    ConditionalDefinitions conditions;
};

} // namespace tz
