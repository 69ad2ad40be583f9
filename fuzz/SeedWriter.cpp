// Writes the seed inputs of the fuzz targets with the project's own writers: `fuzz_seed_writer <folder>`
// fills <folder>/<Target>/ (the committed corpus is fuzz/corpus). Files of the same name are replaced;
// nothing else in the folder is touched.
#include "app/show/MusicInputComponent.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/files/XmlTree.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketFuzzSupport.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandFile.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/core/Resources.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/trunnel/Discovery.h"
#include "webservice/account/AccountToken.h"
#include "webservice/install/History.h"
#include "webservice/install/InstallClasses.h"
#include "webservice/install/InstallItems.h"
#include "webservice/install/Manifest.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tz;

// Set once by main before any writer runs. writeSeed reads it and puts each seed at
// corpus/target/name, so the writers never build an output path themselves.
std::filesystem::path corpus;
// Sticky: it goes from false to true and is never cleared. One seed that goes wrong does not stop
// the writers after it, and main turns the flag into exit code 1 at the end.
bool failed = false;

// The single way out to the corpus. An empty string counts as a failure as much as a failed write
// does, and the helpers rely on that: saveDocument, saveSmall, resource and readFile return an
// empty string when they have nothing, and the seed is then reported here under its target and
// name.
void writeSeed(const char* target, const char* name, const std::string& bytes) {
    const std::filesystem::path folder = corpus / target;
    std::error_code error;
    // The error code is taken so that no exception is thrown. Its value is not looked at, because
    // a folder that could not be made shows up as an output file that does not open.
    std::filesystem::create_directories(folder, error);
    // Binary mode keeps the bytes as they are, with no newline translation, which the archives and
    // packets need. Truncation drops the tail of a longer seed of the same name from an earlier
    // run.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The flush comes before the test because small seeds may still sit in the stream's buffer,
    // where a full disk would go unnoticed. A stream that never opened also fails here.
    if (!out.flush() || bytes.empty()) {
        std::fprintf(stderr, "seed %s/%s not written\n", target, name);
        failed = true;
    }
}

// Copies by length and not up to a zero byte, since the binary formats hold zeros in the middle.
// The result is a copy and outlives the stream.
std::string bytesOf(MemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

// A file that cannot be opened yields an empty string and no error of its own. Callers therefore
// read after the writer under test has reported success, and writeSeed catches an empty result.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** Stores a new object under name, handing over the caller's reference. */
void put(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    list.setAttribute(name, holder, IAttributes::kAdopt);
}

// Like put, this passes the object's first reference on, so callers write new and never release.
// The difference is that a second call with the same name adds to a queue: two calls with "tracks"
// make a queue of two lists.
void queue(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    list.queueAttribute(name, holder, IAttributes::kAdopt);
}

/** A document with a value of each kind, nested lists, a queue and one object of each data class; with
    character data (XML only), a list holding a stream of those bytes. */
void fillDocument(Attributes& document, const std::string& characterData = std::string()) {
    // The two bytes C3 A9 are one character in UTF-8, and the ampersand, angle brackets and quotes
    // are characters the text formats have to escape.
    document.setAttribute("title", Variant(String::fromUTF8("Caf\xC3\xA9 & <Bar> \"1\"")));
    document.setAttribute("count", Variant(std::int32_t(42)));
    // 1 << 40 is 1099511627776, which does not fit 32 bits. The cast comes before the shift,
    // because shifting a plain int by 40 would be undefined.
    document.setAttribute("big", Variant(std::int64_t(1) << 40));
    document.setAttribute("gain", Variant(-3.25));
    document.setAttribute("on", Variant(true));
    // Text that looks like a number. It has to stay text through a save and load, or the leading
    // zeros are lost.
    document.setAttribute("code", Variant("007"));

    auto* window = new Attributes;
    window->setAttribute("x", Variant(std::int32_t(-10)));
    window->setAttribute("name", Variant("Main"));
    put(document, "window", window);

    // The two queue members hold "level" once as a fraction and once as an integer, so the
    // elements of one queue differ in value type.
    auto* first = new Attributes;
    first->setAttribute("level", Variant(0.5));
    queue(document, "tracks", first);
    auto* second = new Attributes;
    second->setAttribute("level", Variant(std::int32_t(1)));
    queue(document, "tracks", second);

    put(document, "location", new Url(String("file:///home/user/Song.wav?take=2&x")));
    put(document, "link", new UrlWithTitle(Url(String("package://skin/images/a.png")), String("Icon")));
    put(document, "type", new Boxed::FileType(FileType("Preset", "preset", "application/x-preset")));
    // The parts after the year are all different numbers, so each of them can be told apart in the
    // saved bytes. The UID below is built in the same way.
    put(document, "when", new Boxed::DateTime(DateTime(2024, 3, 5, 7, 8, 9, 10)));
    put(document, "id", new Boxed::UID(UID(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8)));
    put(document, "text", new Boxed::String(String("boxed")));
    auto* names = new StringList;
    names->add(String("one"));
    names->add(String("two"));
    put(document, "names", names);

    // Callers that pass no character data get a document without "block", which is how the binary
    // and JSON seeds are made.
    if (!characterData.empty()) {
        auto* block = new Attributes;
        auto* stream = new MemoryStreamObject;
        stream->write(characterData.data(), static_cast<std::int32_t>(characterData.size()));
        // The stream is stored under the name "CDATA" in a list of its own, and that list goes
        // into the document. The block is handed over last, when it is complete.
        put(*block, "CDATA", stream);
        put(document, "block", block);
    }
}

// Works for any archive class that is built from a stream and flags and has saveObject. A failed
// save gives an empty string, which writeSeed turns into a reported failure, so no caller has to
// check.
template <class A>
std::string saveDocument(std::uint32_t flags, const std::string& characterData = std::string()) {
    Attributes document;
    fillDocument(document, characterData);
    MemoryStream stream;
    A archive(*stream.asStream(), flags);
    if (!archive.saveObject("fuzz", document)) return std::string();
    return bytesOf(stream);
}

// The least document that still has a number and a text. It also serves as the content of a
// package item in writePackageSeeds, where the surrounding zip matters more than the XML in it.
template <class A>
std::string saveSmall(std::uint32_t flags) {
    Attributes document;
    document.setAttribute("a", Variant(std::int32_t(1)));
    document.setAttribute("b", Variant("x"));
    MemoryStream stream;
    A archive(*stream.asStream(), flags);
    if (!archive.saveObject("fuzz", document)) return std::string();
    return bytesOf(stream);
}

void writeArchiveSeeds() {
    // One set of flags for both JSON and UBJson, since UBJsonArchive takes the constants of
    // JsonArchive.
    const std::uint32_t typed = JsonArchive::kTypedObjects | JsonArchive::kKeepRepeatedKeys;
    const std::uint32_t allXml = XmlArchive::kCDataUtf8 | XmlArchive::kDeclareNamespace |
                                 XmlArchive::kKeepPartial | XmlArchive::kKeepWhitespace;
    writeSeed("BinaryArchive", "document.bin", saveDocument<BinaryArchive>(0));
    writeSeed("BinaryArchive", "small.bin", saveSmall<BinaryArchive>(0));
    writeSeed("JsonArchive", "document.json", saveDocument<JsonArchive>(typed));
    writeSeed("JsonArchive", "small.json", saveSmall<JsonArchive>(typed));
    writeSeed("UBJsonArchive", "document.ubj", saveDocument<UBJsonArchive>(typed));
    writeSeed("UBJsonArchive", "small.ubj", saveSmall<UBJsonArchive>(typed));
    // Character data is UTF-16 little-endian unless kCDataUtf8 makes it UTF-8.
    const std::string raw = "raw <bytes> ]]>";
    // Widens each character to two bytes, low byte first: "r" becomes 72 00, and the 15 characters
    // become 30 bytes. This holds for ASCII alone, so raw must stay ASCII. Its "]]>" is the
    // sequence that ends a CDATA section, which the writer has to deal with in both XML seeds.
    std::string utf16;
    for (char c : raw)
        utf16 += std::string{c, '\0'};
    // The bytes and the flags go in pairs: flags 0 with the UTF-16 bytes, and allXml, which
    // contains kCDataUtf8, with the plain ones. Swapping them would have the character data read
    // in the wrong encoding.
    writeSeed("XmlArchive", "document.xml", saveDocument<XmlArchive>(0, utf16));
    writeSeed("XmlArchive", "document-options.xml", saveDocument<XmlArchive>(allXml, raw));
    writeSeed("XmlArchive", "small.xml", saveSmall<XmlArchive>(0));
}

// XmlSettings chooses its own file, so the configuration home is pointed at the scratch folder and
// the file is picked up from there. The environment variable applies to the whole process and is
// not put back. Whatever runs later sees this folder until writeMemoryPresetSeeds sets its own.
void writeSettingsSeeds(const fuzz::ScratchFolder& home) {
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    // This name and the settings name below make up the path read back further down,
    // home/FuzzApp/FuzzSettings.settings. Change them together.
    ZorvSetApplicationFolderName("FuzzApp");
    ObjectRef<XmlSettings> settings;
    settings = makeRef<XmlSettings>(String("FuzzSettings"));
    // Three sections of different weight: a full document, a single number and one that is asked
    // for but gets no value.
    fillDocument(settings->getAttributes(String("Mixer/Strips")));
    settings->getAttributes(String("window")).setAttribute("width", Variant(std::int32_t(640)));
    settings->getAttributes(String("empty"));
    // The file on disk is the seed, so flush has to succeed before it is read.
    if (settings->flush())
        writeSeed("XmlSettings", "settings.xml", readFile(home.path + "/FuzzApp/FuzzSettings.settings"));

    ObjectRef<XmlSettings> plain;
    // A second settings object with the same name, in which no section is asked for. It flushes to
    // the same file as the first one, so the first seed must already have been read by now.
    plain = makeRef<XmlSettings>(String("FuzzSettings"));
    if (plain->flush())
        writeSeed("XmlSettings", "no-sections.xml", readFile(home.path + "/FuzzApp/FuzzSettings.settings"));
}

void writeTreeSeeds() {
    ObjectRef<XmlTree> tree;
    tree = makeRef<XmlTree>();
    // new leaves one reference with this function. setRoot gives the tree its own, and the release
    // further down drops ours. The nodes made by newChild belong to their parents and are not
    // released here.
    auto* root = new XmlNode(String("Skin"));
    root->setAttribute(String("version"), String("2"));
    root->setAttribute(String("name"), String::fromUTF8("K\xC3\xBChl & \"Dunkel\""));
    root->setComment(String("the dark skin"));
    // The casts are needed because newChild returns a more general type, while setAttribute is
    // called on XmlNode.
    auto* images = static_cast<XmlNode*>(root->newChild(String("Images")));
    static_cast<XmlNode*>(images->newChild(String("Image")))->setAttribute(String("file"), String("a.png"));
    static_cast<XmlNode*>(images->newChild(String("Image")))->setAttribute(String("file"), String("b.png"));
    root->newChild(String("Styles"))->newChild(String("Style"));
    tree->setRoot(root);
    // Comes after setRoot. Released earlier, the root would lose its last reference before the
    // tree held one.
    root->release();
    MemoryStream stream;
    if (tree->saveToStream(*stream.asStream())) writeSeed("XmlTree", "skin.xml", bytesOf(stream));
}

// Each seed is four lines: the URL, a base, a path component and the parameters. The line break is
// the separator, so none of the four may contain one.
void writeUrlSeeds() {
    struct Seed {
        const char* name;
        Url url;
        const char* base;
        const char* component;
        const char* parameters;
    };
    // The fields mix plain and awkward cases: "..", "./a/../b", a "&" with no value after it, an
    // escaped space and an empty parameter text. With the empty one, memory.txt ends in a line
    // break and its fourth line is empty.
    const Seed seeds[] = {
        {"file.txt", Url(String("file:///home/user/Music/Song.wav?take=2&x")), "file:///home/user", "Mixes",
         "a=1&b=%20c"},
        {"package.txt", Url::makePackageUrl(String("skin"), String("images/../a.png")),
         "package://skin/images", "b.png", "x"},
        {"memory.txt", Url::makeMemoryUrl(String("clipboard"), String("items/one")), "memory://clipboard",
         "..", ""},
        {"resource.txt", Url::makeResourceUrl(String("skins/default/skin.xml")), "resource:///skins",
         "./a/../b", "k=v;w"},
    };
    for (const Seed& seed : seeds) {
        String text;
        seed.url.getUrl(text, true);
        writeSeed("Url", seed.name,
                  text.toUTF8() + "\n" + seed.base + "\n" + seed.component + "\n" + seed.parameters);
    }
    // Written by hand because it starts with a relative path and not with the text of a Url
    // object. It keeps the same four-line form.
    writeSeed("Url", "relative.txt", "../presets/./Bright.preset\nfile:///home/user/a/b\nc.txt\nq");
    Url windows;
    // Goes in as a Windows display path and comes out again through toDisplayString, so the first
    // line of this seed is a display text and not a URL. The last line is left empty.
    windows.setDisplayString(String("C:\\Users\\user\\Music\\Song.wav"));
    String text;
    windows.toDisplayString(text, 0);
    writeSeed("Url", "display.txt", text.toUTF8() + "\nfile:///C:/Users\nSong.wav\n");
}

void writeEncodingSeeds() {
    ObjectRef<IStringDictionary> parameters;
    // The create function returns a reference that is already ours. adopt takes it over without
    // counting it a second time.
    parameters.adopt(ZorvCreateStringDictionary());
    // The values hold the characters that mean something in a query, "&", "=", "?" and "/", as
    // well as a space and a non-ASCII letter. The last entry has a key with an empty value.
    parameters->setEntry(String("name").getText(), String::fromUTF8("Caf\xC3\xA9 & Bar").getText());
    parameters->setEntry(String("path").getText(), String("a/b c?d=e").getText());
    parameters->setEntry(String("empty").getText(), String().getText());
    // Both encoders get the same dictionary, so parameters.txt and form.txt differ in nothing but
    // the mode.
    const UrlEncoding url(UrlEncoding::kUrlMode);
    const UrlEncoding form(UrlEncoding::kFormMode);
    writeSeed("UrlEncoding", "parameters.txt", url.encodeParameters(*parameters).toUTF8());
    writeSeed("UrlEncoding", "form.txt", form.encodeParameters(*parameters).toUTF8());
    // The "%" stands here as itself and must be escaped, or a decoder would take what follows it
    // for a hex pair. E2 82 AC is the euro sign, one character of three bytes.
    writeSeed("UrlEncoding", "text.txt", url.encode(String::fromUTF8("100% \xE2\x82\xAC / [x]:@#")).toUTF8());
    // The two characters are 93 FA and 96 7B in Shift-JIS. The second byte of the last pair is
    // also the ASCII code of "{", so a decoder must work on pairs and not on single bytes.
    const UrlEncoding shiftJis(UrlEncoding::kUrlMode, kEncodingShiftJIS);
    writeSeed("UrlEncoding", "shift-jis.txt",
              shiftJis.encode(String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC")).toUTF8());
}

// The package is built as a real zip file in the scratch folder and then read back, because
// IPackage is created over a path and not over a stream.
void writePackageSeeds(const fuzz::ScratchFolder& scratch) {
    const std::string path = scratch.path + "/preset.zip";
    ObjectRef<IPackage> package;
    package.adopt(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    if (!package) return;
    const std::string document = saveSmall<XmlArchive>(0);
    // The content is a std::string and not a pointer because one entry is made at run time. The
    // icon is just three letters: the package stores bytes and does not look at what they mean.
    const struct {
        const char* item;
        std::string content;
    } items[] = {{"metainfo.xml", "<MetaInformation name=\"Bright\"/>"},
                 {"presets/Bright.preset", document},
                 {"images/a/icon.png", "PNG"}};
    for (const auto& item : items) {
        // Declared inside the loop, so each item's stream is released before the next item is
        // opened, and the last one before writePackage runs.
        ObjectRef<IStream> stream;
        stream.adopt(package->openItem(item.item, IFileSystem::kModeCreate));
        if (stream) stream->write(item.content.data(), static_cast<std::int32_t>(item.content.size()));
    }
    // The zip is complete on disk when writePackage has returned true, and not before. Reading the
    // file earlier would give a cut or empty seed.
    if (package->writePackage()) writeSeed("Package", "preset.zip", readFile(path));
}

// Each seed is a text that a formatter printed, so parsing starts from the formatters' own output.
// A formatter that is null or does not print leaves its seed out without setting failed.
void writeFormatterSeeds() {
    struct Printed {
        const char* formatter;
        Variant value;
    };
    ObjectRef<Boxed::DateTime> date;
    // One date object serves the three date formatters. It is declared before the variants that
    // refer to it and so outlives them.
    date = makeRef<Boxed::DateTime>(DateTime(2024, 3, 5, 7, 8, 9, 10));
    Variant dated;
    dated.setObject(date.get());
    // Some numbers are chosen to leave a rest: 3725 is 3600 + 2 * 60 + 5, and 1536 is 1.5 * 1024.
    // Others are negative or have a fraction.
    const Printed printed[] = {
        {"System.Duration", Variant(std::int32_t(3725))},
        {"System.ByteSize", Variant(std::int64_t(1536))},
        {"System.BytesPerSecond", Variant(2.5e6)},
        {"System.Percent", Variant(0.505)},
        {"System.PercentInt", Variant(std::int32_t(25))},
        {"System.Int", Variant(-17.6)},
        {"System.DateTime", dated},
        {"System.PortableDateTime", dated},
        {"System.ISODateTime", dated},
        {"System.PlusOne", Variant(std::int32_t(9))},
    };
    for (const Printed& entry : printed) {
        ObjectRef<IFormatter> formatter;
        formatter.adopt(FormatterRegistry::instance().createFormatter(entry.formatter));
        String text;
        // The seed is named after the formatter, as in "System.Percent.txt". The joined string is
        // a temporary, but it lives until the call is over, so its c_str stays valid for
        // writeSeed.
        if (formatter && formatter->print(text, entry.value))
            writeSeed("Formatter", (std::string(entry.formatter) + ".txt").c_str(), text.toUTF8());
    }
    const struct {
        const char* format;
        float value;
        const char* seed;
    } formats[] = {{"percent.1", 0.123f, "percent.1.txt"},
                   {"leadingzero", -3, "leadingzero.txt"},
                   {"float", 1234.5f, "float.txt"},
                   {"percent/off/~", 0, "percent-composite.txt"}};
    for (const auto& entry : formats) {
        const CStringFormatter* format = ParamFormatRegistry::instance().getFormat(entry.format);
        // Zeroed first and then passed with its size, since the result is used as a C string
        // afterwards.
        char buffer[64] = {};
        // The same range is used for all four formats. The values -3 and 1234.5 lie outside it, so
        // printing out of range is covered too.
        const float range[2] = {0, 1};
        FormatRequest request;
        request.text = buffer;
        request.size = sizeof(buffer);
        request.value = entry.value;
        request.range = range;
        if (format && format->print(request)) writeSeed("Formatter", entry.seed, buffer);
    }
}

/** Attribute messages: the selector byte of MessageFuzz (0 "JM", 1 "UB", 2 "ZM", 3 "ZB"), then the body. */
void writeMessageSeeds() {
    MessageAttributes message("Synchronize");
    message.setAttribute("url", Variant("mixer/channel 1"));
    message.setAttribute("value", Variant(0.5));
    auto* child = new Attributes;
    child->setAttribute("name", Variant("volume"));
    // "children" holds a number here, while on the message the same name holds an object followed
    // by the number 7. The queues thus mix kinds under one name, at two depths.
    child->queueAttribute("children", Variant(std::int32_t(3)));
    Variant holder;
    holder.setObject(child);
    // The flag passes on the reference that new created. The child is not released here and must
    // be filled before this point only by convention of the code above, which sets its values
    // first.
    message.queueAttribute("children", holder, IAttributes::kAdopt);
    message.queueAttribute("children", Variant(std::int32_t(7)));
    // The position in this array is the selector byte written in front of the body, so the order
    // is part of the seed format. The entry at index 2 gives a seed that starts with 02 and must
    // be kZippedJsonMessage.
    const struct {
        std::int32_t code;
        const char* seed;
    } encodings[] = {{PacketCode::kJsonMessage, "synchronize.jm"},
                     {PacketCode::kUBJsonMessage, "synchronize.ub"},
                     {PacketCode::kZippedJsonMessage, "synchronize.zm"},
                     {PacketCode::kZippedUBJsonMessage, "synchronize.zb"}};
    for (std::size_t i = 0; i < std::size(encodings); ++i) {
        Packet packet;
        // An encoding that cannot be written is skipped. The others keep their selector, because
        // it comes from the index and not from a count of written seeds.
        if (!message.writePacket(packet, encodings[i].code)) continue;
        std::string bytes(1, static_cast<char>(i));
        // Appended with its length, as the binary and zipped bodies may contain zero bytes.
        bytes.append(static_cast<const char*>(packet.getBody()), packet.getBodyLength());
        writeSeed("Message", encodings[i].seed, bytes);
    }
}

/** A compiled-in resource, or nothing. */
std::string resource(const char* path) {
    // The found data stays where it is compiled in, and the return value is a copy of it. For a
    // name that is not found the result is empty, which writeSeed reports if it is the whole seed.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!ZorvFindResource(path, data, size)) return std::string();
    return std::string(reinterpret_cast<const char*>(data), size);
}

/** Menu documents: the selector byte of MenuDocumentFuzz (bit 0 a menu bar, bit 1 platform "linux"),
    then the document: the program's menu bar and the documents of the window manager's tests. */
void writeMenuSeeds() {
    const std::string bar = resource("menubar.xml");
    // The same document is used twice with different selectors: 1 sets just the menu bar bit, and
    // 3 sets both bits, menu bar and "linux". The extension document below uses 0, a menu that is
    // not a bar and no "linux".
    writeSeed("MenuDocument", "menubar.xml", std::string(1, '\1') + bar);
    writeSeed("MenuDocument", "menubar-linux.xml", std::string(1, '\3') + bar);
    // Covers what the shipped menu bar may not: an item without a command, an unknown element
    // around an item, a variable in a title that nothing defines, and a separator as the first
    // entry.
    writeSeed("MenuDocument", "extension.xml", std::string(1, '\0') + R"(<Menu>
	<Separator/>
	<MenuItem category="Help" name="About" title="About $APPNAME..."/>
	<Menu name="Recent" title="Recent"><MenuItem category="File" name="Open Recent" title="$UNKNOWN"/></Menu>
	<Unknown><MenuItem category="File" name="Hidden" title="Hidden"/></Unknown>
	<MenuItem title="No command"/>
</Menu>)");
}

void writeCommandSeeds() {
    // The three entries have one key, two keys and none, which are the three shapes of a key list.
    // The last name also needs escaping in XML.
    CommandFileContent content;
    content.schemeName = "Mine";
    content.entries.push_back({"File", "Save", {KeyStroke::make(kKeyCharacter, U'S', kCommandKey)}});
    content.entries.push_back(
        {"Transport", "Start", {KeyStroke::make(kKeyCharacter, U' ', 0), KeyStroke::make(kKeyEnter, 0, 0)}});
    content.entries.push_back({"Edit", "Caf\xC3\xA9 & <\"x\">", {}});
    std::string document;
    if (writeCommandFile(content, document)) writeSeed("CommandFile", "commands.xml", document);
}

void writePngSeeds() {
    // Images taken from the program's own theme come first. The two below are encoded here, so
    // that both pixel formats are covered whatever the theme holds.
    for (const char* name : {"checkbox.png", "language-en.png", "option.png"})
        writeSeed("Png", name, resource((std::string("themes/zorvgui/images/") + name).c_str()));
    struct Made {
        const char* name;
        std::int32_t format;
    };
    for (const Made made : {Made{"rgb.png", kBitmapRGB24}, Made{"argb.png", kBitmapARGB32}}) {
        ObjectRef<IBitmap> bitmap;
        // The odd width matters: five pixels of 24 bits are 15 bytes, which is no multiple of
        // four, so row length and pixel data need not agree.
        bitmap.adopt(ZorvCreateBitmap(5, 3, made.format, 1));
        if (!bitmap) continue;
        // Sets the first and the last pixel. In a bitmap of 5 by 3 the largest position is (4, 2),
        // so these must change if the size does.
        bitmap->setPixel(0, 0, Color(255, 0, 0, 128));
        bitmap->setPixel(4, 2, Color(0, 0, 255, 255));
        MemoryStream stream;
        if (ZorvEncodePng(bitmap.get(), stream.asStream())) writeSeed("Png", made.name, bytesOf(stream));
    }
}

void writeThemeSeeds() {
    // The shipped theme shows what themes look like in use. The short one after it concentrates on
    // forms: nested views, named classes, and a class name made up for the purpose, used both for
    // a view with a child and for a whole form.
    writeSeed("Theme", "zorvgui.xml", resource("themes/zorvgui/theme.xml"));
    writeSeed("Theme", "forms.xml", R"(<Theme name="forms">
  <Style name="Panel"><Metric key="m" value="1"/></Style>
  <Form name="Main" rect="0,0,300,200" title="Main Window" style="0x10 0x3" visualstyle="Panel">
    <View name="header" rect="0,0,300,20" title="Header"/>
    <View class="ScrollView" name="list" rect="0,20,300,180">
      <View name="row" rect="0,0,300,20"/>
    </View>
    <View class="Frobnicator" name="refused" rect="0,0,10,10"><View name="insideRefused"/></View>
    <View class="UserControl" name="Meter" rect="40,40,20,60" title="Level"/>
  </Form>
  <Form name="Unmakeable" class="Frobnicator"/>
</Theme>)");
}

/** Language packs: the selector byte of LanguagePackFuzz (even: a string table, odd: a pack archive). */
void writeLanguageSeeds(const fuzz::ScratchFolder& scratch) {
    // This table is used twice, as a seed of its own behind selector 0 and as "Application.xml"
    // inside the pack. A change to it therefore changes both seeds.
    const std::string table = R"(<?xml version="1.0" encoding="UTF-8"?>
<Strings language="de">
  <Text key="Cancel" value="Abbrechen"/>
  <Text key="Options" value="Einstellungen"/>
  <Scope name="Application">
    <Text key="Do you want to restart $APPNAME now?" value="$APPNAME jetzt neu starten?"/>
    <Text key="Options" value="Optionen"/>
    <Text key="Options" value="second entry of a key is ignored"/>
    <Text value="entry without key is ignored"/>
  </Scope>
  <Scope name="UserOption">
    <Text key="General" value="Allgemein"/>
  </Scope>
  <Future><Text key="Cancel" value="unknown elements are skipped"/></Future>
</Strings>
)";
    writeSeed("LanguagePack", "strings.xml", std::string(1, '\0') + table);
    const std::string path = scratch.path + "/de.languagepack";
    ObjectRef<IPackage> package;
    package.adopt(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    if (!package) return;
    // The pack has a description, a string table and an image. The image is a theme resource, so
    // it is a real PNG and not a placeholder text.
    const struct {
        const char* item;
        std::string content;
    } items[] = {{"language.xml", "<LanguagePack language=\"de\" title=\"Deutsch\"/>"},
                 {"Application.xml", table},
                 {"language.png", resource("themes/zorvgui/images/language-en.png")}};
    for (const auto& item : items) {
        ObjectRef<IStream> stream;
        stream.adopt(package->openItem(item.item, IFileSystem::kModeCreate));
        if (stream) stream->write(item.content.data(), static_cast<std::int32_t>(item.content.size()));
    }
    // The selector goes in front of the zip bytes in the seed, not into the file in the scratch
    // folder, which stays a plain package.
    if (package->writePackage())
        writeSeed("LanguagePack", "de.languagepack", std::string(1, '\1') + readFile(path));
}

/** A message of that name whose attributes are read from JSON text, as a peer's decoded message. */
ObjectRef<MessageAttributes> messageOf(const char* name, const std::string& json) {
    // Never returns null. When the JSON does not load, failed is set and the message comes back
    // with whatever was read, so callers can dereference the result directly within one
    // expression.
    ObjectRef<MessageAttributes> message;
    message = makeRef<MessageAttributes>(name);
    // Reads straight from the caller's string without copying it. The cast is there because the
    // constructor takes a writable pointer, while the stream is used for loading alone. Stream and
    // archive end with this function, before the string does.
    MemoryStream stream(const_cast<char*>(json.data()), static_cast<std::int32_t>(json.size()));
    JsonArchive archive(*stream.asStream(), 0);
    if (!archive.loadObject("", *message)) {
        std::fprintf(stderr, "seed message %s does not read\n", name);
        failed = true;
    }
    return message;
}

/** A message as one packet of the packet targets' input. */
std::string messagePacket(const MessageAttributes& message, std::int32_t encoding) {
    // The packet is built whole, and then its body is passed on with the encoding as its code. On
    // failure the empty string adds nothing to the seed being joined together, and failed makes
    // the run report it.
    Packet packet;
    if (!message.writePacket(packet, encoding)) {
        failed = true;
        return std::string();
    }
    return fuzz::inputPacket(encoding, packet.getBody(), packet.getBodyLength());
}

/** A parameter packet as one packet of the packet targets' input (the header's ids are the target's). */
std::string paramPacket(const ParamPacketBuffer& packet) {
    // Cuts the header off and keeps its code. The buffer must hold at least a full header: the
    // body length is an unsigned difference and would wrap to a huge number otherwise.
    const std::size_t header = PacketHeader::kSize;
    PacketHeader read;
    PacketHeader::read(packet.data(), packet.size(), read);
    return fuzz::inputPacket(read.code, static_cast<const std::uint8_t*>(packet.data()) + header,
                             packet.size() - header);
}

/** Packets of clients to the tree of ServerPacketFuzz; the first byte picks the subscribed client. */
void writeServerPacketSeeds() {
    // Kept in a variable because two seeds begin with it, one sent by the subscribed client and
    // one by the other.
    const std::string subscribe = messagePacket(
        *messageOf("Subscribe", R"({"clientName":"Fuzz Client","clientInternalName":"fuzzclient",)"
                                R"("clientType":"Test","clientIdentifier":"fuzz-0","clientOptions":"",)"
                                R"("clientEncoding":23117})"),
        PacketCode::kJsonMessage);
    const std::string head(1, '\0');
    writeSeed("ServerPacket", "subscribe.bin", head + subscribe);
    // The order tells a short story on one parameter: the edit of "gain" begins, an increment
    // follows, and the edit ends. Moving the increment out of the pair would lose the case of a
    // change during an edit.
    writeSeed("ServerPacket", "values.bin",
              head + paramPacket(makeValuePacket("mixer/channel/gain", 0, 0.8f)) +
                  paramPacket(makeStringPacket("mixer/channel/name", 0, "Kick")) +
                  paramPacket(makeColorPacket("mixer/channel/tint", 0, 0xFF336699u)) +
                  paramPacket(makeEditPacket("mixer/channel/gain", true)) +
                  paramPacket(makeIncrementPacket("mixer/channel/gain", 0, 2)) +
                  paramPacket(makeEditPacket("mixer/channel/gain", false)) +
                  paramPacket(makeMenuPacket("mixer/channel/mode", 0, "High")) +
                  paramPacket(makeValuePacket("level", 0, 0.25f)));
    // The nesting under "children" spells out the same path that the parameter packets write as
    // "mixer/channel/gain". The names must match the tree built by the target, or the values reach
    // nothing.
    writeSeed("ServerPacket", "synchronize.bin",
              head + messagePacket(*messageOf("Synchronize", R"({"values":{"level":0.5},"children":)"
                                                             R"({"mixer":{"children":{"channel":)"
                                                             R"({"values":{"gain":3,"name":"Snare"}}}}}})"),
                                   PacketCode::kZippedJsonMessage));
    // Uses three of the encodings in a single input, so decoding has to change from packet to
    // packet. "Unsubscribe" stands last because requests after it would come from a client that
    // has left.
    writeSeed(
        "ServerPacket", "requests.bin",
        head +
            messagePacket(*messageOf("InvokeMethod", R"({"url":"mixer/channel","method":"find",)"
                                                     R"("argc":1,"arg0":"gain","callid":123})"),
                          PacketCode::kUBJsonMessage) +
            messagePacket(*messageOf("UpdateMenu", R"({"paramName":"mixer/channel/mode"})"),
                          PacketCode::kJsonMessage) +
            messagePacket(*messageOf("InvokeMenu", R"({"paramName":"mixer/channel/mode",)"
                                                   R"("commandCategory":"Edit","commandName":"Reset"})"),
                          PacketCode::kZippedUBJsonMessage) +
            messagePacket(*messageOf("Unsubscribe", "{}"), PacketCode::kJsonMessage));
    // The keep-alive body is four zero bytes. With first byte 1 and not 0, this input picks the
    // other client than the seeds above.
    const std::uint8_t keepAlive[4] = {};
    writeSeed("ServerPacket", "stranger.bin",
              std::string(1, '\1') + subscribe + fuzz::inputPacket(PacketCode::kKeepAlive, keepAlive, 4));
}

/** Packets of a server to the tree of ClientPacketFuzz; the first byte picks the subscribed server. */
void writeClientPacketSeeds() {
    const std::string head(1, '\0');
    // The reply comes before the values, as the subscription has to stand before a synchronisation
    // makes sense. The shared string lists have one, two and three entries, so they can be told
    // apart by length.
    writeSeed(
        "ClientPacket", "subscribed.bin",
        head + messagePacket(*messageOf("SubscriptionReply", "{}"), PacketCode::kJsonMessage) +
            messagePacket(*messageOf("Synchronize",
                                     R"({"shared":{"strings":[["s0"],["s1a","s1b"],["s2a","s2b","s2c"]]},)"
                                     R"("children":{"ch":{"values":{"fader":0.25,"text":"late",)"
                                     R"("list":1,"color":4278190335},"ranges":{"ranged":)"
                                     R"({"min":0,"max":20,"units":"dB"},"list":{"strings":2}}}}})"),
                          PacketCode::kZippedJsonMessage));
    ParamRangeRecord range{0.5f, 0, 1, 0.5f, 0, "lin", "dB"};
    const std::vector<std::string> items{"a", "b", "c"};
    // "ch/list" gets two packets: first a menu text, then a list that replaces its choices with a,
    // b and c. The text "y" is not among the new items, so the order decides what it is matched
    // against.
    writeSeed("ClientPacket", "params.bin",
              head + paramPacket(makeValuePacket("ch/fader", 0, 0.9f)) +
                  paramPacket(makeStringPacket("ch/text", 0, "Hello")) +
                  paramPacket(makeColorPacket("ch/color", 0, 0xFF112233u)) +
                  paramPacket(makeMenuPacket("ch/list", 0, "y")) +
                  paramPacket(makeListPacket("ch/list", 0, 0.5f, items)) +
                  paramPacket(makeRangePacket("ch/ranged", 0, range)));
    // The menu is flat: "items" gives the count as text, and each entry has keys numbered from 0.
    // A count of "2" goes with item.0 and item.1, so a new entry needs a new number and a higher
    // count.
    writeSeed("ClientPacket", "menu.bin",
              head +
                  messagePacket(*messageOf("UpdateMenu",
                                           R"({"paramName":"ch/text","items":"2","item.0.kind":"command",)"
                                           R"("item.0.title":"Reset","item.0.category":"Edit",)"
                                           R"("item.0.command":"Reset","item.1.kind":"separator"})"),
                                PacketCode::kUBJsonMessage) +
                  messagePacket(*messageOf("SubscriptionLost", "{}"), PacketCode::kJsonMessage));
    // A value that would be plain from the subscribed server, here behind first byte 1, which
    // picks the other one.
    writeSeed("ClientPacket", "other-sender.bin",
              std::string(1, '\1') + paramPacket(makeValuePacket("ch/fader", 0, 0.1f)));
}

/** Server descriptions: the selector byte of ServerDescriptionFuzz (even: records, odd: saved keys). */
void writeServerDescriptionSeeds() {
    // One description goes out in two forms, as discovery records and as saved attributes. Both
    // seeds therefore describe the same server.
    ObjectRef<ServerDescription> description;
    description = makeRef<ServerDescription>();
    description->setServerId(17);
    description->setServerContext(2);
    description->setHostAddress("192.168.1.20");
    description->setHostName("studio-pc");
    description->setPort(8123);
    description->setName("Mixer");
    description->setVersion("2.1");
    description->setCategory("AUD");
    UID classId;
    classId.fromCString("{6B3F1D20-8C44-4E0A-9B1E-2F7A5C3D9E81}");
    description->setClassId(classId);
    description->setFlags(0x4103);
    description->setPersistentId("dev-0042");

    // The record seed is the selector, the raw bytes of the info structure, two 32-bit words and
    // four texts separated by line breaks. The raw bytes follow this machine's layout and byte
    // order, so a change to the structure means writing this seed again and reading it the same
    // way in the target.
    TrunnelServerInfo info;
    description->toServerInfo(info);
    ServiceRecordTexts texts;
    description->toServiceRecord(texts);
    std::string records(1, '\0');
    records.append(reinterpret_cast<const char*>(&info), sizeof info);
    // The size is narrowed to 32 bits so that the block has a fixed width of eight bytes, whatever
    // the width of the field it comes from.
    const std::uint32_t words[2] = {texts.record.flags, static_cast<std::uint32_t>(texts.record.size)};
    records.append(reinterpret_cast<const char*>(words), sizeof words);
    records += texts.name + "\n" + texts.category + "\n" + texts.classId + "\n" + texts.persistentId;
    writeSeed("ServerDescription", "records.bin", records);

    Attributes saved;
    // The record seed is already written at this point. A description that does not save leaves
    // out the second seed alone.
    if (!description->save(Storage(saved))) return;
    MemoryStream stream;
    JsonArchive archive(*stream.asStream(), 0);
    if (archive.saveObject("ServerDescription", saved))
        writeSeed("ServerDescription", "saved.json", std::string(1, '\1') + bytesOf(stream));
}

void writeComponentModelSeeds() {
    writeSeed("ComponentModel", "corvane.xml", resource("corvane.xml"));
    // Exercises inheritance and repetition. The loop from 1 to 3 asks for c1, c2 and c3 from one
    // line. List L inherits a and b from Base and adds c, and of these a and c carry the
    // "storable" flag that the parameter loop selects by.
    writeSeed("ComponentModel", "templates.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<uc:ComponentModel xmlns:uc="urn:tz:zadavu:component-model" namespace="Fuzz" localization="Fuzz">
  <uc:Definitions>
    <uc:Range id="gain" type="float" min="-60" max="6" def="0" units="dB"/>
    <uc:StringList id="modes"><uc:String text="Low"/><uc:String text="High"/></uc:StringList>
  </uc:Definitions>
  <uc:Parameters>
    <uc:ParamList id="Base">
      <uc:Param id="a" name="Alpha" flags="storable"/>
      <uc:Param id="b" name="Beta" flags="linkable" range="gain"/>
    </uc:ParamList>
    <uc:ParamList id="L" inherit="Base">
      <uc:Param id="c" name="Gamma" flags="storable linkable" units="modes"/>
    </uc:ParamList>
  </uc:Parameters>
  <uc:Templates>
    <uc:Template id="Strip"><uc:Component id="fader" paramlist="L"/></uc:Template>
    <uc:Template id="T" inherit="Strip">
      <uc:foreach id="$i" min="1" max="3"><uc:Component id="c$i" template="Strip"/></uc:foreach>
      <uc:Component id="src1" paramlist="L"/>
      <uc:foreachparam id="$p" component="src1" flags="storable"><uc:Component id="r$p"/></uc:foreachparam>
    </uc:Template>
  </uc:Templates>
</uc:ComponentModel>
)");
}

/** An announcement, a withdraw and a query, as discovery sends them. */
void writeDiscoverySeeds() {
    DiscoveryDatagram announce;
    announce.kind = DiscoveryKind::announce;
    announce.tcpPort = 7730;
    // The tag fills the upper half and the id the lower: 0x1234ABCD and 3 give 0x1234ABCD00000003.
    // The tag is widened to 64 bits before the shift, as a 32-bit value cannot be shifted by 32.
    announce.instanceId = std::uint64_t{0x1234ABCD} << 32 | 3; // a process tag and its server id 3
    announce.flags = 0x4103;
    announce.name = "Mixer/2.1";
    announce.category = "AUD";
    announce.classId = "{6B3F1D20-8C44-4E0A-9B1E-2F7A5C3D9E81}";
    announce.persistentId = "dev-0042";
    announce.hostName = "studio-pc";
    // A copy of the finished announcement in which just the kind differs, so both name the same
    // server. A field set on announce after this line would be missing here.
    DiscoveryDatagram withdraw = announce;
    withdraw.kind = DiscoveryKind::withdraw;
    DiscoveryDatagram query;
    query.kind = DiscoveryKind::query;
    query.instanceId = std::uint64_t{0x5EEDF00D} << 32;
    // The datagrams are held by reference, not copied. They are declared above the array and so
    // outlive it.
    const struct {
        const char* name;
        const DiscoveryDatagram& datagram;
    } seeds[] = {{"announce.bin", announce}, {"withdraw.bin", withdraw}, {"query.bin", query}};
    for (const auto& seed : seeds) {
        std::vector<std::uint8_t> bytes;
        if (encodeDiscoveryDatagram(seed.datagram, bytes))
            writeSeed("DiscoveryDatagram", seed.name, std::string(bytes.begin(), bytes.end()));
        else
            failed = true;
    }
}

// Returns a raw pointer that owns one reference. The caller must pass it on at once, either into
// an add call that takes it over or into adoptRef when the item still has to be filled.
template <class T>
T* installItem(const char* id) {
    ObjectRef<T> item = makeRef<T>();
    item->setID(id);
    return item.detach();
}

void writeInstallSeeds() {
    // Comes before the first item is made, so that the classes are known when the documents are
    // built and saved.
    registerInstallClasses();
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    manifest->setVersion({1, 2, 0, 0});
    manifest->addItem(installItem<IncludeItem>("extras"));
    // Items that need more than an id are held by a reference while they are filled and then
    // detached into the manifest. After detach the local variable no longer owns the item and is
    // not used again.
    ObjectRef<Package> package = adoptRef(installItem<Package>("core"));
    package->addItem(installItem<Item>("core.files"));
    manifest->addItem(package.detach());
    manifest->addItem(installItem<Medium>("download"));
    // Carries the id "core.files", which the package above lists as a member. The package names
    // the file by this id, and the full entry stands at the top level.
    ObjectRef<Install::File> file = adoptRef(installItem<Install::File>("core.files"));
    file->setFile("core.zip");
    file->setSize(1536);
    file->setRecommended(true);
    ObjectRef<RequiredApp> requirement = adoptRef(installItem<RequiredApp>("host"));
    requirement->setMinVersion({3, 0, 0, 0});
    // An open upper end: the requirement has a least version but no highest one.
    requirement->setMaxVersion(installversion::kOpenMaximum);
    file->getRequirements().add(requirement.detach());
    file->getDependents().add(installItem<DependentItem>("core.help"));
    manifest->addItem(file.detach());
    manifest->addItem(installItem<Install::Executable>("setup"));
    ObjectRef<Install::Action> action = adoptRef(installItem<Install::Action>("run"));
    action->setType(Manifest::kExecuteAction);
    manifest->addItem(action.detach());
    MemoryStream stream;
    if (manifest->saveToStream(stream))
        writeSeed("InstallDocument", "manifest.xml", bytesOf(stream));
    else
        failed = true;

    // The history goes to the same target as the manifest, so the corpus holds both kinds of
    // install document side by side.
    ObjectRef<History> history = makeRef<History>();
    history->setVersion({1, 0, 0, 0});
    ObjectRef<HistoryEntry> entry = adoptRef(installItem<HistoryEntry>("core.files"));
    entry->setDate(DateTime(2026, 12, 13, 12, 0, 0, 0));
    entry->setPath(Url(String("file:///opt/tool/"), Url::kFolder));
    history->addEntry(entry.detach());
    MemoryStream historyStream;
    if (history->saveToStream(historyStream))
        writeSeed("InstallDocument", "history.xml", bytesOf(historyStream));
    else
        failed = true;

    // Written by hand, since the project's writers would not produce such values. 1e999 is beyond
    // the range of a double, and 4294967297 is 2^32 + 1, which becomes 1 if it is cut to 32 bits.
    // The other oddities are a version that is half text, a negative version, blanks around "*",
    // and elements in places where they do not belong.
    writeSeed("InstallDocument", "odd-values.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<InstallManifest version="2.x">
	<Unknown id="u"/>
	<InstallFile id="f" size="1e999" restart="4294967297" recommended-en="0" recommended="1">
		<RequiredApp minVersion="-1.5" maxVersion=" * "/>
		<InstallItem id="dropped"/>
	</InstallFile>
	<InstallDependent id="dropped"/>
	<ContainerItem id="not made"/>
</InstallManifest>
)");
    // Gives the date and the path once as child elements and once as attributes, and the attribute
    // date is a bare year.
    writeSeed("InstallDocument", "odd-history.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<InstallHistory version="3">
	<InstallEntry id="a"><DateTime x:id="date"/><Url x:id="date" url="file:///x"/></InstallEntry>
	<InstallItem id="dropped"/>
	<InstallEntry id="b" date="2024" path="/x"/>
</InstallHistory>
)");
}

} // namespace

// The first byte tells the target which reader gets the rest. The callers below use 0 for event
// blocks, 1 for time packets and 2 for music input packets, and each number must go with the
// matching writer.
std::string songDataSeed(char reader, const std::vector<std::uint8_t>& bytes) {
    return std::string(1, reader) + std::string(bytes.begin(), bytes.end());
}

void writeSongDataSeeds() {
    std::vector<TimeEntry> markers(3);
    // Names and kinds run in step with the three markers, so a longer list needs an entry in both
    // arrays. The starts come out as 0, 10 and 20.
    const char* names[] = {"Start", "Chorus \xC3\xA4", "End"};
    const std::uint32_t kinds[] = {TimeListKind::kSongStart, fourCC("Mrkr"), TimeListKind::kSongEnd};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        markers[i].kind = kinds[i];
        markers[i].start = 10.0 * static_cast<double>(i);
        markers[i].setName(names[i]);
    }
    writeSeed("SongData", "markers.bin",
              songDataSeed(0, EventDataBlock::write(TimeListKind::kMarkers, markers)));
    std::vector<TimeEntry> lyrics(3);
    const char* syllables[] = {"Hal", "lo", "Welt"};
    for (std::size_t i = 0; i < lyrics.size(); ++i) {
        lyrics[i].kind = TimeListKind::kLyrics;
        lyrics[i].start = static_cast<double>(i);
        // Only the first syllable is marked as continuing: "Hal" goes on into "lo", while "Welt"
        // stands by itself.
        lyrics[i].flags = i == 0 ? TimeEntry::kContinues : 2;
        lyrics[i].setName(syllables[i]);
    }
    writeSeed("SongData", "lyrics.bin",
              songDataSeed(0, EventDataBlock::write(TimeListKind::kLyrics, lyrics)));
    // The same block as in the seed above, this time without a reader byte, because the LyricsText
    // target takes the bare block.
    const std::vector<std::uint8_t> lyricBlock = EventDataBlock::write(TimeListKind::kLyrics, lyrics);
    writeSeed("LyricsText", "lyrics.bin", std::string(lyricBlock.begin(), lyricBlock.end()));
    TimePacket position;
    // The count says how many of the values are in use, so it has to agree with the three filled
    // in below. Each of them has another format.
    position.count = 3;
    position.values[0].format = 2;
    position.values[0].fields = {3, 1, 2, 0};
    position.values[1].format = 0;
    position.values[1].sign = -1;
    position.values[1].fields = {0, 1, 2, 500};
    position.values[2].format = 1;
    // Larger than 2147483647, so the sample position does not fit a signed 32-bit number. The
    // suffix keeps the literal 64 bits wide.
    position.values[2].samples = 3000000000LL;
    writeSeed("SongData", "position.bin", songDataSeed(1, position.write()));
    TimePacket loop;
    // The position packet above keeps the default subkind. This one sets its own and carries a
    // single value.
    loop.subkind = TimePacket::kLoopEnd;
    loop.count = 1;
    loop.values[0].format = 3;
    loop.values[0].fields = {0, 0, 4, 12};
    writeSeed("SongData", "loop-end.bin", songDataSeed(1, loop.write()));
    MusicInputPacket note;
    note.subcode = MusicInputPacket::kNoteOn;
    note.note = 35;
    note.value = 0.75f;
    writeSeed("SongData", "note-on.bin", songDataSeed(2, note.write()));
}

/** The command bar: a user's bar as the component saves it (a custom title with CR LF and trailing blanks,
    texts the XML writer escapes, a revision that is text), and the host's "AdviseCommands" body as a host
    sends it ("JM"). The built-in bar is committed as it is (CommandBarDocument/default.xml). */
void writeCommandBarSeeds() {
    const ObjectRef<CommandBarModel> model = makeRef<CommandBarModel>();
    model->getRoot()->setProperty("revision", Variant(6));
    CommandBarItem* group = model->createItem("Group", String::fromUTF8("Mine\r\nTwo lines  "), nullptr, -1);
    CommandBarItem* other = model->createItem("Group", String("Transport"), nullptr, -1);
    // The buttons below need both groups as parents, so nothing further is written when either is
    // missing, and neither of the two seeds is made.
    if (!group || !other) {
        failed = true;
        return;
    }
    group->setProperty("flags", Variant(1));
    // As an unsigned number this is 4287136108, too large for a signed 32-bit value, so it is
    // stored with 64 bits.
    group->setProperty("color", Variant(std::int64_t{0xFF88816C}));
    other->setProperty("name", Variant("Transport"));
    other->setProperty("revision", Variant("2b"));
    const struct {
        CommandBarItem* parent;
        const char* title;
        const char* category;
        const char* name;
        std::int32_t flags;
    } buttons[] = {{group, "Undo <&> \"all\"", "Edit", "Undo", 1},
                   {group, "Reverse Selection", "Edit", "Reverse Selection", 1},
                   {other, "Stop", "Transport", "Stop", 0},
                   {other, "Caf\xC3\xA9", "Transport", "Toggle Section Playback Mode", 0}};
    for (const auto& entry : buttons) {
        CommandBarItem* button = model->createItem("Button", String::fromUTF8(entry.title), entry.parent, -1);
        // A button that could not be made is left out, and the bar is saved with the rest.
        if (!button) continue;
        button->setProperty("commandCategory", Variant(entry.category));
        button->setProperty("commandName", Variant(entry.name));
        // With flags 0 the property is left out altogether and not stored as a zero, so the saved
        // bar holds buttons with and without it.
        if (entry.flags) button->setProperty("flags", Variant(entry.flags));
    }
    MemoryStream bar;
    if (model->saveToStream(*bar.asStream())) writeSeed("CommandBarDocument", "user.xml", bytesOf(bar));

    const ObjectRef<HostCommandList> list = makeRef<HostCommandList>();
    list->initialize();
    // addCommand names no category, so the order of calls groups the commands: "Stop" and the
    // section command follow "Transport", and "Undo" follows "Edit".
    list->addCategory("Transport", "Transport");
    list->addCommand("Stop", "Stop");
    list->addCommand("Toggle Section Playback Mode", "Section Playback");
    list->addCategory("Edit", "Bearbeiten");
    // The literal is split on purpose. A hex escape takes in as many hex digits as follow, so with
    // "c" directly after \xBC it would be read as one longer, invalid escape.
    list->addCommand("Undo", "R\xC3\xBC"
                             "ckg\xC3\xA4"
                             "ngig <&>");
    MessageAttributes message("AdviseCommands");
    list->writeTo(message);
    Packet packet;
    if (message.writePacket(packet, PacketCode::kJsonMessage))
        writeSeed("HostCommandList", "advise.json",
                  std::string(static_cast<const char*>(packet.getBody()), packet.getBodyLength()));
}

/** A document whose data is its text, in the format given. */
class SeedDocument final : public Implements<Object, IStorable> {
public:
    SeedDocument(const FileType& format, const std::string& text) : format(format), text(text) {}
    bool getFormat(FileType& out) const override {
        out = format;
        return true;
    }
    bool saveToStream(IStream& stream) const override {
        // write returns the number of bytes it took, so a short write counts as a failed save.
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    // Loading is refused because the seed writer stores these documents and does not restore them.
    bool loadFromStream(IStream&) override { return false; }

private:
    FileType format;
    std::string text;
};

/** Preset files as the preset model stores them: a binary and a text document, with their meta
    information. */
void writePresetSeeds(const fuzz::ScratchFolder& scratch) {
    // Two documents that differ in kind: plain text bytes under a binary format and an XML text
    // under a format whose type ends in "+xml".
    const struct {
        const char* seed;
        FileType format;
        const char* text;
    } presets[] = {
        {"binary.preset", FileType("Example Document", "exdoc", "application/x-example"), "hello preset"},
        {"text.preset", FileType("Example Text", "xml", "application/x-example+xml"),
         "<Example value=\"1\"/>"}};
    for (const auto& entry : presets) {
        // The file in the scratch folder has the name of the seed, which keeps the two presets
        // apart.
        const std::string path = scratch.path + "/" + entry.seed;
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        // Title and class name are set before the preset file is made with this information, so
        // that store finds them complete.
        auto info = makeRef<PackageInfo>();
        MetaInfo::setTitle(*info, String::fromUTF8("Warm Pad \xC3\xA9"));
        Attributes::setString(*info, MetaInfo::kClassName, String("Example"));
        const ObjectRef<PresetFile> preset = makeRef<PresetFile>(location, info.get());
        const ObjectRef<SeedDocument> document = makeRef<SeedDocument>(entry.format, entry.text);
        // store writes the file at the location given above. The bytes on disk are the seed, so
        // they are read back after it has succeeded.
        if (preset->store(document->asUnknown()))
            writeSeed("PresetPackage", entry.seed, readFile(path));
        else
            failed = true;
    }
}

/** An object of two text parts, stored as a collection. */
class SeedKit final : public Implements<Object, IMultiPresetStorable> {
public:
    // Called back by the collection's store. Each part gets a member with its own title, and the
    // text is stored into that member. The first part that fails ends the loop, and false tells
    // the collection that the whole is not complete.
    bool storeParts(IPresetCollection& collection) override {
        const std::pair<const char*, const char*> parts[] = {{"Kick", "boom"}, {"Snare", "crack"}};
        for (const auto& [title, text] : parts) {
            auto metaInfo = makeRef<Attributes>();
            MetaInfo::setTitle(*metaInfo, String(title));
            ObjectRef<IPreset> member = collection.addPreset(*metaInfo);
            const ObjectRef<SeedDocument> document =
                makeRef<SeedDocument>(FileType("Note", "note", "text/x-note"), text);
            if (!member || !member->store(document->asUnknown())) return false;
        }
        return true;
    }
    bool restoreParts(IPresetCollection&) override { return false; }
};

/** A preset collection of two members, and its description as the preset index keeps it. */
void writePresetCollectionSeeds(const fuzz::ScratchFolder& scratch) {
    registerPresetClasses();
    registerPresetCollectionClasses();
    const std::string path = scratch.path + "/kit.multipreset";
    Url location;
    location.fromPosixPath(path.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String("Drum Kit"));
    const ObjectRef<PresetCollection> collection = makeRef<PresetCollection>(location, info.get());
    const ObjectRef<SeedKit> kit = makeRef<SeedKit>();
    // Leads into storeParts above, where the members are added. Without a stored file there is
    // nothing to describe either, so a failure ends the function.
    if (!collection->store(kit->asUnknown())) {
        failed = true;
        return;
    }
    writeSeed("PresetCollection", "kit.multipreset", readFile(path));

    // Keeps the description in memory. getDataStream hands out the stream without giving up its
    // ownership, so the bytes can be taken from the same object once the description is saved.
    class Descriptor final : public Implements<Object, IPresetDescriptorData> {
    public:
        String getTitle() const override { return String("Drum Kit"); }
        IStream* getDataStream() override { return stream.get(); }
        ObjectRef<MemoryStream> stream = makeRef<MemoryStream>();
    };
    // A second object over the same location, so the description is taken from the stored file and
    // not from what the first object still holds in memory.
    const ObjectRef<PresetCollection> stored = makeRef<PresetCollection>(location);
    const ObjectRef<Descriptor> descriptor = makeRef<Descriptor>();
    if (!stored->saveDescription(*descriptor)) {
        failed = true;
        return;
    }
    writeSeed("PresetCollection", "kit.description", bytesOf(*descriptor->stream));
}

/** Base64url without padding, as a web token's parts are written. */
std::string base64Url(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    // bits collects bytes from the right, and count tells how many of its low bits are not yet
    // written. For "ab", 0x61 gives Y and leaves 2 bits, 0x62 makes them 10 and gives W, and the
    // last 4 give I: "YWI". Older bits run off the top of the unsigned value without harm, since
    // at most 12 are in use.
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += digits[(bits >> count) & 63];
        }
    }
    // Two or four bits can be left over. They are moved to the top of a six-bit group and filled
    // up with zeros, and no "=" follows. With a length divisible by three nothing is left.
    if (count > 0) text += digits[(bits << (6 - count)) & 63];
    return text;
}

void writeAccountTokenSeeds() {
    AccountToken token;
    // Three parts joined by dots, as in a web token, of which the first two are encoded JSON. The
    // "exp" value equals the expiry set below, so change both together.
    token.idToken = String::fromUTF8(base64Url(R"({"alg":"RS256"})") + "." +
                                     base64Url(R"({"email":"ann@example.org","exp":1900000000})") + ".c2ln");
    token.refreshToken = String("RT-password");
    token.accessToken = String("AT-password");
    token.expiry = 1900000000;
    token.kind = account::kIdToken;
    writeSeed("AccountService", "token-id.txt", token.compose().toUTF8());
    // Reuses the same token with another kind and no id token. The refresh token, access token and
    // expiry stay as set above.
    token.kind = account::kAccessToken;
    token.idToken = String();
    writeSeed("AccountService", "token-access.txt", token.compose().toUTF8());
}

void writePaletteSeeds() {
    // The first entry spells out the pair type because the list's element type is deduced from it.
    // The counts cover an empty palette, a short one and a longer one.
    for (const auto& [name, count] : {std::pair<const char*, std::int32_t>{"empty.colorpalette", 0},
                                      {"three.colorpalette", 3},
                                      {"many.colorpalette", 40}}) {
        const ObjectRef<ColorPalette> palette = makeRef<ColorPalette>();
        std::vector<std::uint32_t> colors;
        // Each colour differs from the last by a fixed step: 0xFF000000, 0xFF030507, 0xFF060A0E.
        // With 40 colours the largest product is 0x75C411, still below the top byte, so that byte
        // stays FF. A much larger count would run into it.
        for (std::int32_t i = 0; i < count; ++i)
            colors.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 0x030507));
        // For the empty palette the call is skipped, as an empty vector may have no data pointer
        // to give.
        if (count > 0) palette->insertColors(colors.data(), count, 0);
        const ObjectRef<ColorPaletteFile> file = makeRef<ColorPaletteFile>(palette.get());
        MemoryStream stream;
        if (!file->saveToStream(stream)) {
            failed = true;
            continue;
        }
        writeSeed("ColorPalette", name, bytesOf(stream));
    }
}

void writeHeaderSeeds() {
    // Heads as the services send them: a redirect, then the reply that ends it.
    const std::vector<std::pair<std::string, std::string>> moved = {{"Location", "/upload/A7?sig=x"},
                                                                    {"Content-Length", "0"}};
    const std::vector<std::pair<std::string, std::string>> reply = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Content-Length", "123456"},
        {"Set-Cookie", "session=abc; Secure; HttpOnly"},
        {"X-Empty", ""}};
    // Builds a status line, one "name: value" line per header and a blank line that ends the head.
    // The blank line is what lets two heads follow each other in redirected.txt and still be told
    // apart.
    auto head = [](const char* status, const std::vector<std::pair<std::string, std::string>>& headers) {
        std::string text = std::string(status) + "\n";
        for (const auto& [name, value] : headers)
            text += name + ": " + value + "\n";
        return text + "\n";
    };
    writeSeed("HttpHeader", "reply.txt", head("HTTP/1.1 200 OK", reply));
    writeSeed("HttpHeader", "redirected.txt",
              head("HTTP/1.1 307 Temporary Redirect", moved) + head("HTTP/2 200", reply));
}

/** A framework object with one value, as the memory presets store them. */
class SeedPatch : public Object {
public:
    explicit SeedPatch(std::int64_t value) : value(value) {}
    bool save(const Storage& storage) const override {
        // The outcome of setting the one value is the outcome of the whole save.
        return storage.getAttributes().setAttribute("value", Variant(value));
    }
    std::int64_t value;
};

/** The "Presets" document as the memory-preset handler writes it at shut-down. Changes the configuration
    home and the application's name: runs last. */
void writeMemoryPresetSeeds() {
    const fuzz::ScratchFolder home;
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    // Environment and name are both set before the handler is first asked for, so that it settles
    // on this folder. The same name appears again in the path that is read at the end.
    ZorvSetApplicationFolderName("SeedPresets");
    registerPresetClasses();
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    const struct {
        const char* category;
        const char* title;
        // The title "Cold.v2" below contains a dot, which must stay part of the title and not be
        // taken for a file extension. Two presets share a category and one stands alone.
        std::int64_t value;
    } presets[] = {{"Synth", "Warm", 42}, {"Synth", "Cold.v2", 7}, {"Drums", "Kit", 9}};
    for (const auto& preset : presets) {
        const ObjectRef<Attributes> info = makeRef<Attributes>();
        MetaInfo::setTitle(*info, String::fromUTF8(preset.title));
        Attributes::setString(*info, MetaInfo::kClassCategory, String::fromUTF8(preset.category));
        Url folder;
        // getWriteLocation fills in folder, and createPreset then uses it, so the order of the two
        // calls is fixed. When no location is found the reference stays empty, and the check below
        // records the failure.
        ObjectRef<IPreset> made = handler.getWriteLocation(folder, info.get())
                                      ? handler.createPreset(folder, info.get())
                                      : ObjectRef<IPreset>();
        const ObjectRef<SeedPatch> patch = makeRef<SeedPatch>(preset.value);
        if (!made || !made->store(patch->asUnknown())) failed = true;
    }
    // Shutting down is what writes the settings file, so this has to come after the last store and
    // before the file is read. The handler is not used again.
    terminateMemoryPresets();
    writeSeed("MemoryPresets", "three.settings",
              readFile(home.path + "/SeedPresets/" + MemoryPresetHandler::kSettingsName + ".settings"));
}

/** A whole packet as written (header first) as one packet of the packet targets' input. */
std::string wholePacket(const std::vector<std::uint8_t>& bytes) {
    // Takes packets that were serialised complete, checks the header and passes on its code with
    // the remaining bytes. Bytes without a readable header set failed and add nothing to the seed.
    PacketHeader read;
    if (!PacketHeader::read(bytes.data(), bytes.size(), read)) {
        failed = true;
        return std::string();
    }
    return fuzz::inputPacket(read.code, bytes.data() + PacketHeader::kSize,
                             bytes.size() - PacketHeader::kSize);
}

/** Packets of a host to the host client of HostPacketFuzz. */
void writeHostPacketSeeds() {
    // The value count of 4 matches the four levels set in the loop, which are 0, 0.25, 0.5 and
    // 0.75.
    MeterPacket meters;
    meters.code = PacketCode::kMeterB;
    meters.addDescriptor({1, 0, 4});
    meters.valueCount = 4;
    for (std::size_t i = 0; i < 4; ++i)
        meters.setLevel(i, 0.25f * static_cast<float>(i));
    TimePacket position;
    position.count = 1;
    position.values[0].format = 0;
    position.values[0].fields = {0, 1, 2, 500};
    std::vector<TimeEntry> markers(2);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        markers[i].kind = TimeListKind::kMarkers;
        markers[i].start = 4.0 * static_cast<double>(i);
        markers[i].setName(i == 0 ? "Intro" : "Verse");
    }
    const std::vector<std::uint8_t> block = EventDataBlock::write(TimeListKind::kMarkers, markers);
    // An event list as HostPacketFuzz reads it: the record's subkind word, then the block.
    std::string events(4, '\0');
    // Writes the 32-bit word lowest byte first by shifting 0, 8, 16 and 24 bits. Done this way,
    // the result does not depend on the byte order of the machine that writes the seed.
    for (std::size_t i = 0; i < 4; ++i)
        events[i] = static_cast<char>((EventListRecord::kReplace >> (8 * i)) & 0xFF);
    events.append(block.begin(), block.end());
    // Host inputs start directly with a packet. There is no leading selector byte as in the server
    // and client packet seeds.
    writeSeed("HostPacket", "meters-time-events.bin",
              wholePacket(meters.write()) + wholePacket(position.write()) +
                  fuzz::inputPacket(PacketCode::kApplicationBO, events.data(), events.size()));
    // The calls are nested: the progress begins and ends while the dialog is open. The end
    // messages carry no attributes.
    writeSeed(
        "HostPacket", "dialog.bin",
        messagePacket(*messageOf("BeginDialog", R"({"type":1,"title":"Save?","text":"The song changed.",)"
                                                R"("button0":"Save","button1":"Discard"})"),
                      PacketCode::kJsonMessage) +
            messagePacket(*messageOf("BeginProgress", "{}"), PacketCode::kJsonMessage) +
            messagePacket(*messageOf("EndProgress", "{}"), PacketCode::kUBJsonMessage) +
            messagePacket(*messageOf("EndDialog", "{}"), PacketCode::kJsonMessage));
    writeSeed(
        "HostPacket", "time-context.bin",
        messagePacket(*messageOf("UpdateTimeContext", R"({"timeSignatureMap":[{"ppq":0,"num":3,"denom":4},)"
                                                      R"({"ppq":4,"num":4,"denom":4}]})"),
                      PacketCode::kZippedJsonMessage));
    writeSeed("HostPacket", "counts.bin",
              paramPacket(makeValuePacket("input/count", 0, 2.0f)) +
                  paramPacket(makeValuePacket("channel/count", 0, 8.0f)));
}

void writeHandOverSeeds() {
    // The awkward arguments are the last two: bytes that are not valid UTF-8, and an empty one,
    // which must still count as an argument.
    const char* arguments[] = {"/usr/bin/zadavu", "song.file", "\xff\xfe not UTF-8", ""};
    const std::string whole = ZorvEncodeArgumentHandOver(4, arguments);
    // A count of 1 takes the program name alone from the same array, the smallest hand-over used
    // here.
    const std::string alone = ZorvEncodeArgumentHandOver(1, arguments);
    // First byte: the piece length and whether the peer shuts its side (see the target).
    writeSeed("ArgumentHandOver", "bytewise-shut.bin", std::string(1, '\x01') + whole);
    writeSeed("ArgumentHandOver", "whole-open.bin", std::string(1, '\xfe') + whole);
    writeSeed("ArgumentHandOver", "program-only-shut.bin", std::string(1, '\x0b') + alone);
    // The two messages follow each other with nothing between them, so a reader must find the end
    // of the first from its own content.
    writeSeed("ArgumentHandOver", "two-messages.bin", std::string(1, '\x11') + alone + alone);
}

// Exit codes: 2 for a wrong call, 1 when there is no scratch folder or a writer set failed, and 0
// when none did.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Must be set before the first writer runs, as writeSeed builds its paths from it.
    corpus = argv[1];
    fuzz::silenceDebugOutput();
    startValueRegistries(); // only the built-in formatters and formats are written
    // Shared by the writers that need real files. They use different file names in it, so none
    // overwrites the file of another.
    const fuzz::ScratchFolder scratch;
    if (scratch.path.empty()) return 1;
    writeArchiveSeeds();
    // From here on the configuration home of the process is the scratch folder.
    writeSettingsSeeds(scratch);
    writeTreeSeeds();
    writeUrlSeeds();
    writeEncodingSeeds();
    writePackageSeeds(scratch);
    writeFormatterSeeds();
    writeMessageSeeds();
    writeMenuSeeds();
    writeCommandSeeds();
    writePngSeeds();
    writeThemeSeeds();
    writeLanguageSeeds(scratch);
    writeServerPacketSeeds();
    writeClientPacketSeeds();
    writeServerDescriptionSeeds();
    writeComponentModelSeeds();
    writeDiscoverySeeds();
    writeInstallSeeds();
    writeSongDataSeeds();
    writeCommandBarSeeds();
    writePresetSeeds(scratch);
    writePresetCollectionSeeds(scratch);
    writeAccountTokenSeeds();
    writeHandOverSeeds();
    writePaletteSeeds();
    writeHeaderSeeds();
    writeHostPacketSeeds();
    // Stays at the end of the list, since it changes the configuration home and the application's
    // name and shuts the memory presets down.
    writeMemoryPresetSeeds();
    return failed ? 1 : 0;
}
