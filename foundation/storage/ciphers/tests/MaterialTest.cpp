/*
 * Checks that byte blocks and cipher records come back unchanged from their stored forms, while
 * the forms meant for showing give away nothing but sizes. Bytes enter through materialOf or
 * setData, pass through base64 text, an attribute list or a document in a memory stream, and are
 * read back with bytesOf for comparison. A key with readable bytes runs through most of the tests,
 * so expectNoKeyIn can search texts and captured debug output for it. The cipher tests build on
 * the material ones, since a cipher keeps its key and its initial vector as nested materials.
 */
#include "foundation/storage/ciphers/Material.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/ciphers/Cipher.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// A key whose bytes are readable, so that a leak shows in any form: as it is, in base64 and in hex.
const std::string kKey = "K3y-M4terial-0123456789abcdefXYZ";
// Must change together with kKey. 32 bytes are ten groups of three and two left over, hence 44
// characters with one "=" at the end.
const char* const kKeyBase64 = "SzN5LU00dGVyaWFsLTAxMjM0NTY3ODlhYmNkZWZYWVo=";
// Two digits for each byte of kKey, in upper case; expectNoKeyIn searches for the start of it in
// both cases.
const char* const kKeyHex = "4B33792D4D3474657269616C2D3031323334353637383961626364656658595A";
// 16 bytes, the size that the cipher's expected text form names. It differs from kKey, so a mix-up
// of the two materials would show.
const std::string kVector = "iv-0123456789ab!";

Material materialOf(const std::string& bytes) {
    return Material(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Takes the size from the material rather than looking for a terminator, because blocks in these
// tests contain zero bytes.
std::string bytesOf(const Material& material) {
    return std::string(static_cast<const char*>(material.getData()),
                       static_cast<std::size_t>(material.getSize()));
}

// Reads the whole buffer from its start, whatever the stream's position, so it can be called
// straight after writing.
std::string streamBytes(MemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

/** Fails the test when text shows the key in any of its forms. */
void expectNoKeyIn(const std::string& text) {
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_EQ(text.find(kKeyBase64), std::string::npos) << text;
    // The first 16 digits stand for the key's first 8 bytes, so a hex dump that is cut short is
    // still found.
    EXPECT_EQ(text.find(std::string(kKeyHex).substr(0, 16)), std::string::npos) << text;
    // The same 16 digits in lower case, since find is case-sensitive.
    EXPECT_EQ(text.find("4b33792d4d347465"), std::string::npos) << text;
    EXPECT_EQ(text.find(kVector), std::string::npos) << text;
}

// Calls the virtual toString, so each class answers with its own form. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::string textFormOf(const Object& object) {
    String text;
    EXPECT_TRUE(object.toString(text));
    return text.toUTF8();
}

// ---- text forms
// ---------------------------------------------------------------------------------------------

TEST(Material, PersistentTextRoundTrips) {
    // Holds every byte value from 0 to 255 once, so bytes that are no text are covered as well.
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(static_cast<char>(i));
    // The sizes cover the ways a base64 group can end: 1 byte gives two characters and "==", 5
    // bytes give eight characters with one "=", and 3 bytes fill a group without padding. The
    // three zero bytes show that zeros count as data and do not end the block.
    const struct {
        std::string bytes;
        const char* text; // null: not checked, only the round trip
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fooba", "Zm9vYmE="},
        {kKey, kKeyBase64},
        {std::string("\0\0\0", 3), "AAAA"},
        {allBytes, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const Material material = materialOf(c.bytes);
        const String text = material.toPersistentString();
        if (c.text) {
            EXPECT_EQ(text.toUTF8(), c.text);
        }
        Material back;
        EXPECT_TRUE(back.fromString(text));
        EXPECT_EQ(bytesOf(back), c.bytes);
        EXPECT_TRUE(back.equals(material));
    }
}

// Two mechanisms are at work: assignText trims the white space at both ends itself, while a line
// break in the middle reaches the decoder, which skips it.
TEST(Material, DecodingIgnoresWhiteSpaceAroundAndInside) {
    const char* texts[] = {"Zm9vYmFy", "  \r\n\tZm9vYmFy \n", "Zm9v\r\nYmFy", "\n\nZm9vYmFy\n\n"};
    for (const char* text : texts) {
        Material material;
        EXPECT_TRUE(material.assignText(text)) << text;
        EXPECT_EQ(bytesOf(material), "foobar") << text;
    }
    Material material;
    // Reading to the terminator would decode the last four characters too and append three more
    // bytes to "foobar".
    EXPECT_TRUE(material.assignText("Zm9vYmFyXXXX", 8)); // the length counts, not the terminator
    EXPECT_EQ(bytesOf(material), "foobar");
}

// Decoding goes group by group and keeps what it has finished. "Zm9v!" yields "foo" from the first
// four characters and fails at the fifth; "Zm9vY" fails only at the end, as one leftover character
// carries 6 bits and cannot make a byte. The character outside ASCII becomes "?", which stops the
// decoder after "foo". The zero character cuts the ASCII copy to 4 of 9 characters, so fromString
// refuses before decoding and leaves the block empty.
TEST(Material, MalformedTextFailsWithoutCrashing) {
    const struct {
        String text;
        const char* before; // the bytes decoded before the fault
    } cases[] = {
        {String("Zm9v!"), "foo"},
        {String("Zg="), ""},
        {String("Zg=x"), ""},
        {String("%%%%"), ""},
        {String("Zm9vY"), "foo"},
        {String::fromUTF8("Zm9v\xC3\xA9"), "foo"},                                 // outside ASCII
        {String(ZorvCreateString(), true).appendCharacters(u"Zm9v\0YmFy", 9), ""}, // a zero character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toUTF8());
        // Starts with content, so that the comparison below also proves that a failed call does
        // not leave the old bytes in place.
        Material material = materialOf("old bytes");
        EXPECT_FALSE(material.fromString(c.text));
        EXPECT_EQ(bytesOf(material), c.before);
    }
    Material material;
    // A null text counts as an empty block and not as a fault, unlike the malformed texts above.
    EXPECT_TRUE(material.assignText(nullptr));
    EXPECT_EQ(material.getSize(), 0);
}

TEST(Material, TextFormsForShowingNeverHoldTheBytes) {
    // Declared before the objects under test, so that debug output from their making and use is
    // caught too.
    DebugCapture capture;
    const Material key = materialOf(kKey);
    const RawMaterial raw(kKey.data(), static_cast<std::int32_t>(kKey.size()));
    EXPECT_EQ(textFormOf(key), "[material: 32 bytes]");
    EXPECT_EQ(textFormOf(raw), "[material: 32 bytes]");
    // One byte takes the singular, the one case where the wording changes with the size.
    EXPECT_EQ(textFormOf(materialOf("x")), "[material: 1 byte]");

    Cipher cipher;
    cipher.setAlgorithm(3);
    cipher.setMode(1);
    cipher.getSecretKey().setData(kKey.data(), static_cast<std::int32_t>(kKey.size()));
    cipher.getInitialVector().setData(kVector.data(), static_cast<std::int32_t>(kVector.size()));
    EXPECT_EQ(textFormOf(cipher), "[cipher: algorithm 3, mode 1, initial vector 16 bytes, key 32 bytes]");

    // The routes by which objects reach texts for lists and logs.
    Attributes list;
    Variant holder;
    // The key is const and lives on the stack. It is declared before the list and the variant, so
    // it outlives both.
    holder.setObject(const_cast<Material*>(&key));
    list.setAttribute("key", holder, IAttributes::kShare);
    String listed;
    // Asking for a string makes the list turn the object into text, which has to give the size
    // form and not the persistent text.
    ASSERT_TRUE(list.getString("key", listed));
    EXPECT_EQ(listed.toUTF8(), "[material: 32 bytes]");
    String viaVariant;
    holder.toString(viaVariant);

    // The elements of a braced list are evaluated in order, so capture.output() comes last and
    // includes whatever the conversions before it wrote.
    for (const std::string& text : {textFormOf(key), textFormOf(raw), textFormOf(cipher), listed.toUTF8(),
                                    viaVariant.toUTF8(), capture.output()})
        expectNoKeyIn(text);
}

// ---- equality
// -----------------------------------------------------------------------------------------------

TEST(Material, EqualityComparesTheBytes) {
    // The third row differs from kKey in its last byte alone, "Z" against "z", so a comparison
    // that stopped early or used the text form would call the two equal. In the last row the sizes
    // 0 and 1 already decide.
    const struct {
        std::string first;
        std::string second;
        bool equal;
    } cases[] = {
        {kKey, kKey, true},
        {"", "", true},
        {kKey, kKey.substr(0, 31) + "z", false}, // same length and text form, other bytes
        {"abc", "abcd", false},
        {"", std::string(1, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        const Material a = materialOf(c.first);
        const Material b = materialOf(c.second);
        // A raw material derives from Material, so the two compare by their bytes in both
        // directions despite their different classes.
        const RawMaterial raw(c.second.data(), static_cast<std::int32_t>(c.second.size()));
        EXPECT_EQ(a.equals(b), c.equal);
        EXPECT_EQ(a.equals(raw), c.equal);
        EXPECT_EQ(raw.equals(a), c.equal);
        // Equal blocks must share a hash code. Nothing is asked of unequal ones, which may well
        // collide modulo 1000.
        if (c.equal) {
            EXPECT_EQ(a.getHashCode(1000), b.getHashCode(1000));
        }
    }
    const Material key = materialOf(kKey);
    Cipher other;
    // A cipher is no material, so equals falls back to identity, and two different objects are
    // never the same.
    EXPECT_FALSE(key.equals(other));
    EXPECT_TRUE(key.equals(key));
    // A size of 0 is answered before the modulo, which would otherwise divide by zero.
    EXPECT_EQ(key.getHashCode(0), 0);
}

// ---- persistence
// --------------------------------------------------------------------------------------------

TEST(Material, SavesAndLoadsTheMaterialAttribute) {
    for (const std::string& bytes : {kKey, std::string()}) {
        SCOPED_TRACE(bytes.size());
        Attributes list;
        ASSERT_TRUE(materialOf(bytes).save(Storage(list)));
        String text;
        ASSERT_TRUE(list.getString("material", text));
        EXPECT_EQ(text.toUTF8(), bytes.empty() ? "" : kKeyBase64);

        // The old content makes the empty case count: loading an empty text has to empty the
        // block.
        Material loaded = materialOf("old");
        EXPECT_TRUE(loaded.load(Storage(list)));
        EXPECT_EQ(bytesOf(loaded), bytes);
    }
    // Without the attribute the text stays empty and fromString clears the block, yet load answers
    // true. A cipher behaves differently and keeps a material whose nested list is missing.
    Attributes empty;
    Material loaded = materialOf("old");
    EXPECT_TRUE(loaded.load(Storage(empty)));
    EXPECT_EQ(loaded.getSize(), 0);
}

TEST(Material, StoredDocumentIsAnXmlRecordAndLoadsBack) {
    ObjectRef<Object> made;
    // The class is found under its persistent name, which is also the element name in the
    // document. The isClass check below is what makes the later cast to Material valid.
    made.adopt(ClassList::instance().createObject("CryptoMaterial"));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isClass(Material::typeInfo));

    MemoryStream stream;
    ASSERT_TRUE(materialOf(kKey).saveToStream(stream));
    const std::string document = streamBytes(stream);
    EXPECT_NE(document.find("<CryptoMaterial"), std::string::npos) << document;
    EXPECT_NE(document.find(std::string("material=\"") + kKeyBase64 + "\""), std::string::npos) << document;

    // Saving left the position at the end; loading has to start at the document's first byte.
    stream.seek(0, IStream::kSeekSet);
    auto* material = static_cast<Material*>(made.get());
    ASSERT_TRUE(material->loadFromStream(stream));
    EXPECT_EQ(bytesOf(*material), kKey);
}

TEST(RawMaterial, StreamsHoldNothingButTheBytes) {
    // Adds a zero byte and 0xFF, which a text form would cut or change; the explicit length 2
    // keeps the zero in the string.
    const std::string bytes = kKey + std::string("\0\xFF", 2);
    RawMaterial raw(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    MemoryStream stream;
    ASSERT_TRUE(raw.saveToStream(stream));
    EXPECT_EQ(streamBytes(stream), bytes);

    stream.seek(0, IStream::kSeekSet);
    // The temporary string ends with this statement, which is fine because the constructor copies
    // the bytes. The old content shows that loading replaces and does not append.
    RawMaterial loaded(std::string("old").data(), 3);
    ASSERT_TRUE(loaded.loadFromStream(stream));
    EXPECT_EQ(bytesOf(loaded), bytes);

    MemoryStream empty;
    // An empty stream is a success that leaves an empty block; false is kept for running out of
    // memory.
    ASSERT_TRUE(loaded.loadFromStream(empty));
    EXPECT_EQ(loaded.getSize(), 0);

    // A stream that cannot grow takes nothing.
    char small[4];
    // This stream writes into the caller's 4 bytes. The 34 bytes do not fit, the count written
    // falls short of the size, and saveToStream answers false.
    MemoryStream full(small, sizeof(small));
    EXPECT_FALSE(raw.saveToStream(full));

    FileType format;
    EXPECT_FALSE(raw.getFormat(format)); // bare bytes name no file type
}

// The class is defined without being registered, so the class list does not find it by name and
// code makes it through a constructor or clone.
TEST(RawMaterial, ClonesAreRawAndIndependentAndTheClassIsNotListed) {
    EXPECT_EQ(ClassList::instance().findByName("RawMaterial"), nullptr);
    RawMaterial raw(kKey.data(), static_cast<std::int32_t>(kKey.size()));
    ObjectRef<Object> copy;
    copy.adopt(raw.clone());
    // Fails if clone were inherited from Material, which would make a plain material and lose the
    // bare-byte streaming.
    ASSERT_TRUE(copy->isClass(RawMaterial::typeInfo));
    auto* material = static_cast<Material*>(copy.get());
    EXPECT_TRUE(material->equals(raw));
    // Changing the copy must not reach the original, so the two may not share a buffer.
    material->setData("new", 3);
    EXPECT_EQ(bytesOf(raw), kKey);
}

// ---- cipher
// -------------------------------------------------------------------------------------------------

/** A list's entries as name=value, nested lists in braces. */
std::string keysOf(const Attributes& list) {
    std::string result;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        MutableCString name;
        list.getAttributeName(name, i);
        Variant value;
        list.getAttributeValue(value, i);
        result += std::string(name.str()) + "=";
        // A value that is no list casts to null and is shown as text; a list is followed by
        // recursion. Entries appear in index order, so the result also shows the order in which
        // they were stored.
        if (Attributes* nested = Attributes::cast(value.asUnknown())) {
            result += "{" + keysOf(*nested) + "}";
        } else {
            String text;
            value.toString(text);
            result += text.toUTF8();
        }
        result += ";";
    }
    return result;
}

// Cipher declares a copy constructor and so has no move constructor; where the local is not built
// in place, returning it copies both materials.
Cipher makeCipher() {
    Cipher cipher;
    cipher.setAlgorithm(3);
    cipher.setMode(2);
    cipher.getInitialVector().setData(kVector.data(), static_cast<std::int32_t>(kVector.size()));
    cipher.getSecretKey().setData(kKey.data(), static_cast<std::int32_t>(kKey.size()));
    return cipher;
}

// A fresh cipher still writes all four entries, with codes 0 and an empty "material" in both
// nested lists. The vector's 16 bytes are five groups of three and one left over, hence the "=="
// in its text.
TEST(Cipher, SavesItsKeysInOrder) {
    const Cipher fresh;
    const Cipher filled = makeCipher();
    const struct {
        const Cipher* cipher;
        std::string keys;
    } cases[] = {
        {&fresh, "algorithm=0;mode=0;initialVector={material=;};secretKey={material=;};"},
        {&filled,
         "algorithm=3;mode=2;initialVector={material=aXYtMDEyMzQ1Njc4OWFiIQ==;};secretKey={material=" +
             std::string(kKeyBase64) + ";};"},
    };
    for (const auto& c : cases) {
        Attributes list;
        ASSERT_TRUE(c.cipher->save(Storage(list)));
        EXPECT_EQ(keysOf(list), c.keys);
    }
}

TEST(Cipher, LoadsCodesLeniently) {
    Attributes key;
    key.setAttribute("material", Variant(kKeyBase64));
    // An empty variant means that the attribute is left out. 2.9 and -1.5 are truncated toward
    // zero to 2 and -1; the string "5" is not parsed and gives 0, and 1e20 lies outside the 32-bit
    // range and gives 0 as well.
    const struct {
        Variant algorithm;
        Variant mode;
        std::int32_t expectedAlgorithm;
        std::int32_t expectedMode;
    } cases[] = {
        {Variant(7), Variant(), 7, 0}, // no mode
        {Variant(2.9), Variant(-1.5), 2, -1},
        {Variant("5"), Variant(1e20), 0, 0},
    };
    for (const auto& c : cases) {
        Attributes list;
        if (!c.algorithm.isEmpty()) list.setAttribute("algorithm", c.algorithm);
        if (!c.mode.isEmpty()) list.setAttribute("mode", c.mode);
        list.saveObject("secretKey", materialOf(kKey));
        // Starts with the codes 3 and 2, so an expected 0 proves that a missing or unusable code
        // is reset and not kept.
        Cipher cipher = makeCipher();
        cipher.getInitialVector().setData("keep", 4);
        // Emptied first, so that the key found after loading can come only from the list.
        cipher.getSecretKey().clear();
        EXPECT_TRUE(cipher.load(Storage(list)));
        EXPECT_EQ(cipher.getAlgorithm(), c.expectedAlgorithm);
        EXPECT_EQ(cipher.getMode(), c.expectedMode);
        EXPECT_EQ(bytesOf(cipher.getSecretKey()), kKey);
        EXPECT_EQ(bytesOf(cipher.getInitialVector()), "keep"); // missing: left as it was
    }
}

TEST(Cipher, StoredDocumentRoundTrips) {
    DebugCapture capture;
    MemoryStream stream;
    ASSERT_TRUE(makeCipher().saveToStream(stream));
    const std::string document = streamBytes(stream);
    EXPECT_NE(document.find("<Cipher algorithm=\"3\" mode=\"2\""), std::string::npos) << document;
    EXPECT_NE(document.find(kKeyBase64), std::string::npos) << document; // the stored form keeps the key

    stream.seek(0, IStream::kSeekSet);
    Cipher loaded;
    // Loading fills an object that already exists, so it does not need Cipher to be in the class
    // list.
    ASSERT_TRUE(loaded.loadFromStream(stream));
    EXPECT_EQ(loaded.getAlgorithm(), 3);
    EXPECT_EQ(loaded.getMode(), 2);
    EXPECT_EQ(bytesOf(loaded.getSecretKey()), kKey);
    EXPECT_EQ(bytesOf(loaded.getInitialVector()), kVector);
    // The document has to carry the key, but neither saving nor loading may write it to the debug
    // output.
    expectNoKeyIn(capture.output());
}

// The cipher's class filter allows CryptoMaterial besides the plain data classes, so the typed key
// is created and read. MountPoint is not allowed: its entry is dropped, the initial vector counts
// as missing and stays "keep", and the load as a whole still succeeds.
TEST(Cipher, DocumentsMayHoldTypedMaterialsButNoOtherClasses) {
    DebugCapture capture;
    const std::string document = std::string("<Cipher algorithm=\"1\" mode=\"4\">"
                                             "<CryptoMaterial x:id=\"secretKey\" material=\"") +
                                 kKeyBase64 +
                                 "\"/>"
                                 "<MountPoint x:id=\"initialVector\"/>"
                                 "</Cipher>";
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    Cipher cipher;
    cipher.getInitialVector().setData("keep", 4);
    ASSERT_TRUE(cipher.loadFromStream(stream));
    EXPECT_EQ(cipher.getAlgorithm(), 1);
    EXPECT_EQ(cipher.getMode(), 4);
    EXPECT_EQ(bytesOf(cipher.getSecretKey()), kKey);
    EXPECT_EQ(bytesOf(cipher.getInitialVector()), "keep");
    // The refused class is named in the debug output, so a dropped entry can be noticed although
    // loadFromStream answers true.
    EXPECT_NE(capture.output().find("MountPoint"), std::string::npos) << capture.output();
    expectNoKeyIn(capture.output());
}

TEST(Cipher, ClonesAreIndependent) {
    // Like RawMaterial, the class is not in the class list, so a stored name alone does not create
    // a cipher.
    EXPECT_EQ(ClassList::instance().findByName("Cipher"), nullptr);
    Cipher original = makeCipher();
    ObjectRef<Object> copy;
    copy.adopt(original.clone());
    auto* clone = static_cast<Cipher*>(copy.get());
    EXPECT_EQ(clone->getAlgorithm(), 3);
    EXPECT_TRUE(clone->getSecretKey().equals(original.getSecretKey()));
    // The copy constructor copies the bytes of both materials, so replacing the clone's key leaves
    // the original's as it was.
    clone->getSecretKey().setData("other", 5);
    EXPECT_EQ(bytesOf(original.getSecretKey()), kKey);
}

} // namespace
} // namespace tz
