// Persistent text collections: StringList, the text and C-text dictionaries, and Association, the pair
// in which the dictionaries store their entries.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Dictionaries.h"

#include <cstdint>

namespace tz {

/** An ordered list of texts, each held as a Boxed::String that the list owns. Equality is identity. Saved
    as the boxed strings queued under the empty name; loading appends what it finds there. */
class StringList : public Object {
    DECLARE_CLASS(StringList, Object)
public:
    StringList();
    /** Clones of other's boxed strings. */
    StringList(const StringList& other);
    StringList& operator=(const StringList&) = delete;

    /** Appends the text, also when it is there already (ask contains first to keep texts unique). */
    void add(const String& text);
    /** Whether some entry compares equal to the text (code-unit order, case counts). */
    bool contains(const String& text) const;
    /** Removes and releases the first entry equal to the text; false when there is none. */
    bool remove(const String& text);
    /** A copy of the text at index; empty outside the list. */
    String at(std::int32_t index) const;
    std::int32_t count() const { return strings.count(); }
    bool isEmpty() const { return strings.isEmpty(); }
    void removeAll() { strings.removeAll(); }

    /** The boxed strings, for iteration. */
    const ObjectList& getStrings() const { return strings; }
    IteratorPosition begin() const { return strings.begin(); }
    IteratorPosition end() const { return strings.end(); }

    Object* clone() const override { return new StringList(*this); }
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    ObjectList strings; // Boxed::String items; owned
};

/** The dictionary face of a StringDictionary: the text library dictionary's operations. */
class IStringDictionaryObject : public IStringDictionary {
public:
    static constexpr UID iid{0xEA3B3F22, 0x9F08, 0x45D2, 0xA7, 0x80, 0x4B, 0x0B, 0xF6, 0x1E, 0x07, 0x87};

protected:
    ~IStringDictionaryObject() = default;
};

/** The dictionary face of a CStringDictionary. */
class ICStringDictionaryObject : public ICStringDictionary {
public:
    static constexpr UID iid{0xF60D4B7B, 0x5FF3, 0x4213, 0x8B, 0xDF, 0xD9, 0x65, 0x60, 0x64, 0xB8, 0x92};

protected:
    ~ICStringDictionaryObject() = default;
};

/** A map from texts to texts in insertion order. Saved as one Association per entry, queued under the
    empty name; loading replaces every entry and skips queued objects that are not associations. */
class StringDictionary : public Implements<Object, IStringDictionaryObject> {
    DECLARE_CLASS(StringDictionary, Object)
public:
    StringDictionary();
    /** A new dictionary with copies of other's entries. */
    StringDictionary(const StringDictionary& other);
    StringDictionary& operator=(const StringDictionary&) = delete;
    ~StringDictionary() override;

    // The dictionary face, forwarded to the text library's dictionary.
    std::int32_t countEntries() const override { return dictionary->countEntries(); }
    const IString* getKeyAt(std::int32_t index) const override { return dictionary->getKeyAt(index); }
    const IString* getValueAt(std::int32_t index) const override { return dictionary->getValueAt(index); }
    const IString* lookupValue(const IString* key) const override { return dictionary->lookupValue(key); }
    void setEntry(const IString* key, const IString* value) override { dictionary->setEntry(key, value); }
    bool removeEntry(const IString* key) override { return dictionary->removeEntry(key); }
    void removeAll() override { dictionary->removeAll(); }
    void copyFrom(const IStringDictionary* other) override;

    /** The same with Strings. */
    void set(const String& key, const String& value) { setEntry(key.getText(), value.getText()); }
    String get(const String& key) const;

    Object* clone() const override { return new StringDictionary(*this); }
    /** Another StringDictionary with the same keys holding equal texts, in any order; else identity. */
    bool equals(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    ObjectRef<IStringDictionary> dictionary;
};

/** A map from 8-bit C texts to C texts. Stored like StringDictionary, the texts converted through ASCII. */
class CStringDictionary : public Implements<Object, ICStringDictionaryObject> {
    DECLARE_CLASS(CStringDictionary, Object)
public:
    CStringDictionary();
    CStringDictionary(const CStringDictionary& other);
    CStringDictionary& operator=(const CStringDictionary&) = delete;
    ~CStringDictionary() override;

    std::int32_t countEntries() const override { return dictionary->countEntries(); }
    const char* getKeyAt(std::int32_t index) const override { return dictionary->getKeyAt(index); }
    const char* getValueAt(std::int32_t index) const override { return dictionary->getValueAt(index); }
    const char* lookupValue(const char* key) const override { return dictionary->lookupValue(key); }
    void setEntry(const char* key, const char* value) override { dictionary->setEntry(key, value); }
    bool removeEntry(const char* key) override { return dictionary->removeEntry(key); }
    void removeAll() override { dictionary->removeAll(); }
    void copyFrom(const ICStringDictionary* other) override;

    Object* clone() const override { return new CStringDictionary(*this); }
    /** Another CStringDictionary with the same keys holding the same bytes, in any order; else identity. */
    bool equals(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    ObjectRef<ICStringDictionary> dictionary;
};

/** One key and value pair, stored as "key" and "value". Equality is identity. */
class Association : public Object {
    DECLARE_CLASS(Association, Object)
public:
    Association() = default;
    Association(const String& key, const String& value) : key(key), value(value) {}
    Association(const Association& other) : Object(), key(other.key), value(other.value) {}

    const String& getKey() const { return key; }
    const String& getValue() const { return value; }
    void setKey(const String& text) { key = text; }
    void setValue(const String& text) { value = text; }

    Object* clone() const override { return new Association(*this); }
    /** Each key's value in its text form (numbers printed); a missing key gives the empty text. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    String key;
    String value;
};

} // namespace tz
