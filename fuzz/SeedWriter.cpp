// Writes the seed inputs of the fuzz targets with the project's own writers: `fuzz_seed_writer <folder>`
// fills <folder>/<Target>/ (the committed corpus is fuzz/corpus). Files of the same name are replaced;
// nothing else in the folder is touched.
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/XmlTree.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Package.h"
#include "platform/system/SystemFolders.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tz;

std::filesystem::path corpus;
bool failed = false;

void writeSeed(const char* target, const char* name, const std::string& bytes) {
    const std::filesystem::path folder = corpus / target;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush() || bytes.empty()) {
        std::fprintf(stderr, "seed %s/%s not written\n", target, name);
        failed = true;
    }
}

std::string bytesOf(MemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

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

void queue(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    list.queueAttribute(name, holder, IAttributes::kAdopt);
}

/** A document with a value of each kind, nested lists, a queue and one object of each data class; with
    character data (XML only), a list holding a stream of those bytes. */
void fillDocument(Attributes& document, const std::string& characterData = std::string()) {
    document.setAttribute("title", Variant(String::fromUTF8("Caf\xC3\xA9 & <Bar> \"1\"")));
    document.setAttribute("count", Variant(std::int32_t(42)));
    document.setAttribute("big", Variant(std::int64_t(1) << 40));
    document.setAttribute("gain", Variant(-3.25));
    document.setAttribute("on", Variant(true));
    document.setAttribute("code", Variant("007"));

    auto* window = new Attributes;
    window->setAttribute("x", Variant(std::int32_t(-10)));
    window->setAttribute("name", Variant("Main"));
    put(document, "window", window);

    auto* first = new Attributes;
    first->setAttribute("level", Variant(0.5));
    queue(document, "tracks", first);
    auto* second = new Attributes;
    second->setAttribute("level", Variant(std::int32_t(1)));
    queue(document, "tracks", second);

    put(document, "location", new Url(String("file:///home/user/Song.wav?take=2&x")));
    put(document, "link", new UrlWithTitle(Url(String("package://skin/images/a.png")), String("Icon")));
    put(document, "type", new Boxed::FileType(FileType("Preset", "preset", "application/x-preset")));
    put(document, "when", new Boxed::DateTime(DateTime(2024, 3, 5, 7, 8, 9, 10)));
    put(document, "id", new Boxed::UID(UID(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8)));
    put(document, "text", new Boxed::String(String("boxed")));
    auto* names = new StringList;
    names->add(String("one"));
    names->add(String("two"));
    put(document, "names", names);

    if (!characterData.empty()) {
        auto* block = new Attributes;
        auto* stream = new MemoryStreamObject;
        stream->write(characterData.data(), static_cast<std::int32_t>(characterData.size()));
        put(*block, "CDATA", stream);
        put(document, "block", block);
    }
}

template <class A>
std::string saveDocument(std::uint32_t flags, const std::string& characterData = std::string()) {
    Attributes document;
    fillDocument(document, characterData);
    MemoryStream stream;
    A archive(*stream.asStream(), flags);
    if (!archive.saveObject("fuzz", document)) return std::string();
    return bytesOf(stream);
}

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
    std::string utf16;
    for (char c : raw)
        utf16 += std::string{c, '\0'};
    writeSeed("XmlArchive", "document.xml", saveDocument<XmlArchive>(0, utf16));
    writeSeed("XmlArchive", "document-options.xml", saveDocument<XmlArchive>(allXml, raw));
    writeSeed("XmlArchive", "small.xml", saveSmall<XmlArchive>(0));
}

void writeSettingsSeeds(const fuzz::ScratchFolder& home) {
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    ZorvSetApplicationFolderName("FuzzApp");
    ObjectRef<XmlSettings> settings;
    settings.adopt(new XmlSettings(String("FuzzSettings")));
    fillDocument(settings->getAttributes(String("Mixer/Strips")));
    settings->getAttributes(String("window")).setAttribute("width", Variant(std::int32_t(640)));
    settings->getAttributes(String("empty"));
    if (settings->flush())
        writeSeed("XmlSettings", "settings.xml", readFile(home.path + "/FuzzApp/FuzzSettings.settings"));

    ObjectRef<XmlSettings> plain;
    plain.adopt(new XmlSettings(String("FuzzSettings")));
    if (plain->flush())
        writeSeed("XmlSettings", "no-sections.xml", readFile(home.path + "/FuzzApp/FuzzSettings.settings"));
}

void writeTreeSeeds() {
    ObjectRef<XmlTree> tree;
    tree.adopt(new XmlTree);
    auto* root = new XmlNode(String("Skin"));
    root->setAttribute(String("version"), String("2"));
    root->setAttribute(String("name"), String::fromUTF8("K\xC3\xBChl & \"Dunkel\""));
    root->setComment(String("the dark skin"));
    auto* images = static_cast<XmlNode*>(root->newChild(String("Images")));
    static_cast<XmlNode*>(images->newChild(String("Image")))->setAttribute(String("file"), String("a.png"));
    static_cast<XmlNode*>(images->newChild(String("Image")))->setAttribute(String("file"), String("b.png"));
    root->newChild(String("Styles"))->newChild(String("Style"));
    tree->setRoot(root);
    root->release();
    MemoryStream stream;
    if (tree->saveToStream(*stream.asStream())) writeSeed("XmlTree", "skin.xml", bytesOf(stream));
}

void writeUrlSeeds() {
    struct Seed {
        const char* name;
        Url url;
        const char* base;
        const char* component;
        const char* parameters;
    };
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
    writeSeed("Url", "relative.txt", "../presets/./Bright.preset\nfile:///home/user/a/b\nc.txt\nq");
    Url windows;
    windows.setDisplayString(String("C:\\Users\\user\\Music\\Song.wav"));
    String text;
    windows.toDisplayString(text, 0);
    writeSeed("Url", "display.txt", text.toUTF8() + "\nfile:///C:/Users\nSong.wav\n");
}

void writeEncodingSeeds() {
    ObjectRef<IStringDictionary> parameters;
    parameters.adopt(ZorvCreateStringDictionary());
    parameters->setEntry(String("name").getText(), String::fromUTF8("Caf\xC3\xA9 & Bar").getText());
    parameters->setEntry(String("path").getText(), String("a/b c?d=e").getText());
    parameters->setEntry(String("empty").getText(), String().getText());
    const UrlEncoding url(UrlEncoding::kUrlMode);
    const UrlEncoding form(UrlEncoding::kFormMode);
    writeSeed("UrlEncoding", "parameters.txt", url.encodeParameters(*parameters).toUTF8());
    writeSeed("UrlEncoding", "form.txt", form.encodeParameters(*parameters).toUTF8());
    writeSeed("UrlEncoding", "text.txt", url.encode(String::fromUTF8("100% \xE2\x82\xAC / [x]:@#")).toUTF8());
    const UrlEncoding shiftJis(UrlEncoding::kUrlMode, kEncodingShiftJIS);
    writeSeed("UrlEncoding", "shift-jis.txt",
              shiftJis.encode(String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC")).toUTF8());
}

void writePackageSeeds(const fuzz::ScratchFolder& scratch) {
    const std::string path = scratch.path + "/preset.zip";
    ObjectRef<IPackage> package;
    package.adopt(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    if (!package) return;
    const std::string document = saveSmall<XmlArchive>(0);
    const struct {
        const char* item;
        std::string content;
    } items[] = {{"metainfo.xml", "<MetaInformation name=\"Bright\"/>"},
                 {"presets/Bright.preset", document},
                 {"images/a/icon.png", "PNG"}};
    for (const auto& item : items) {
        ObjectRef<IStream> stream;
        stream.adopt(package->openItem(item.item, IFileSystem::kModeCreate));
        if (stream) stream->write(item.content.data(), static_cast<std::int32_t>(item.content.size()));
    }
    if (package->writePackage()) writeSeed("Package", "preset.zip", readFile(path));
}

void writeFormatterSeeds() {
    struct Printed {
        const char* formatter;
        Variant value;
    };
    ObjectRef<Boxed::DateTime> date;
    date.adopt(new Boxed::DateTime(DateTime(2024, 3, 5, 7, 8, 9, 10)));
    Variant dated;
    dated.setObject(date.get());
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
        char buffer[64] = {};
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
    child->queueAttribute("children", Variant(std::int32_t(3)));
    Variant holder;
    holder.setObject(child);
    message.queueAttribute("children", holder, IAttributes::kAdopt);
    message.queueAttribute("children", Variant(std::int32_t(7)));
    const struct {
        std::int32_t code;
        const char* seed;
    } encodings[] = {{PacketCode::kJsonMessage, "synchronize.jm"},
                     {PacketCode::kUBJsonMessage, "synchronize.ub"},
                     {PacketCode::kZippedJsonMessage, "synchronize.zm"},
                     {PacketCode::kZippedUBJsonMessage, "synchronize.zb"}};
    for (std::size_t i = 0; i < std::size(encodings); ++i) {
        Packet packet;
        if (!message.writePacket(packet, encodings[i].code)) continue;
        std::string bytes(1, static_cast<char>(i));
        bytes.append(static_cast<const char*>(packet.getBody()), packet.getBodyLength());
        writeSeed("Message", encodings[i].seed, bytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    fuzz::silenceDebugOutput();
    const fuzz::ScratchFolder scratch;
    if (scratch.path.empty()) return 1;
    writeArchiveSeeds();
    writeSettingsSeeds(scratch);
    writeTreeSeeds();
    writeUrlSeeds();
    writeEncodingSeeds();
    writePackageSeeds(scratch);
    writeFormatterSeeds();
    writeMessageSeeds();
    return failed ? 1 : 0;
}
