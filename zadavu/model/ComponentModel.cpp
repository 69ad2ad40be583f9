#include "zadavu/model/ComponentModel.h"

#include "foundation/storage/files/File.h"
#include "platform/base/Counted.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/Resources.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Utf.h"
#include "platform/text/Xml.h"

#include <memory>
#include <new>
#include <string>

namespace tz {

namespace {

// Our models hold a few thousand elements; this bounds what a hostile document can make us allocate.
constexpr std::int64_t kMaxElements = 1000000;
// The answer that stops a parse whose root is not a component model.
constexpr tresult kWrongRoot = 1;

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/** Fills a document from the events of one parse. */
class ModelReader final : public Uncounted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    explicit ModelReader(ModelDocument& root) : root(root) {}

    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        if (++elements > kMaxElements) return kResultFailed;
        tag.clear();
        for (const char* const* a = attributes; a && a[0] && a[1]; a += 2)
            tag.set(a[0], a[1]);
        if (current) {
            ModelElement& element = current->appendChild(ElementClassTable::create(name));
            element.read(tag);
            current = &element;
            return kResultOk;
        }
        if (std::string_view(name) != ModelTag::kRoot) return kWrongRoot;
        root.read(tag);
        current = &root;
        return kResultOk;
    }

    tresult endElementUtf8(const char*) override {
        if (current) current = current->getParent();
        return kResultOk;
    }

    tresult characterData(const char16_t* characters, std::int32_t length, bool) override {
        if (!current || !current->hasTag(ModelTag::kData) || length <= 0) return kResultOk;
        DataElement* data = dynamic_cast<DataElement*>(current);
        if (!data) return kResultOk;
        const std::string text =
            textcodec::toValidUtf8(std::u16string_view(characters, static_cast<std::size_t>(length)));
        std::size_t start = 0;
        std::size_t end = text.size();
        while (start < end && isXmlBlank(text[start]))
            ++start;
        while (end > start && isXmlBlank(text[end - 1]))
            --end;
        data->content.append(text, start, end - start);
        return kResultOk;
    }

    tresult startElement(const IString*, const IStringDictionary*) override { return kResultOk; }
    tresult endElement(const IString*) override { return kResultOk; }
    tresult processingInstruction(const IString*, const IString*) override { return kResultOk; }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }

private:
    ModelDocument& root;
    ModelElement* current = nullptr;
    model::AttributeList tag; // the attributes of the start tag being read
    std::int64_t elements = 0;
};

/** A stream on a file on disk or a compiled-in resource; null when it cannot be opened. */
ObjectRef<IStream> openForReading(const Url& location) {
    if (location.getProtocol().equals(String(Url::kResourceProtocol))) {
        if (!location.getHostName().isEmpty()) return nullptr;
        const std::string path = std::string(kResourceScheme) + location.getPath().toUTF8();
        return adoptRef(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeRead));
    }
    return adoptRef(openFileStream(location, IFileSystem::kModeRead));
}

/** Parses the document at location into document; false when it cannot be opened or read. */
bool parseInto(const Url& location, ModelDocument& document) {
    try {
        const ObjectRef<IStream> stream = openForReading(location);
        if (!stream) return false;
        const ObjectRef<IXmlParser> parser = adoptRef(ZorvCreateXmlParser());
        if (!parser) return false;
        ModelReader reader(document);
        parser->setHandler(&reader);
        const tresult result = parser->parse(stream);
        parser->setHandler(nullptr);
        return result == kResultOk;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

/** The location of an include's href, resolved against the including document's folder. Model documents
    are the program's own files, so an href may also climb above that folder ("../shared/ranges.xml");
    what it names must exist and be a file, which opening it checks. */
bool includeLocation(const Url& folder, const IncludeElement& include, Url& location) {
    if (include.href.empty()) return false;
    location = Url(String(Url::kFileProtocol), String(), String(), IUrl::kFile);
    location.setPath(String::fromUTF8(include.href), IUrl::kFile);
    return location.makeAbsolute(folder);
}

} // namespace

// ---- ComponentModel ---------------------------------------------------------------------------------

ComponentModel::ComponentModel() = default;

ComponentModel::~ComponentModel() = default;

bool ComponentModel::load(const Url& location) {
    // A model may already hold a document; only the includes of the one read now are followed.
    const std::size_t firstNew = document.countChildren();
    if (!parseInto(location, document)) return false;

    Url folder(location);
    folder.ascend();

    // Only includes directly under the root count; the list is taken before anything is merged.
    std::vector<const IncludeElement*> includes;
    for (std::size_t i = firstNew; i < document.countChildren(); ++i)
        if (const ModelElement* child = document.getChild(i); child->hasTag(ModelTag::kInclude))
            if (const IncludeElement* include = child->as<IncludeElement>()) includes.push_back(include);

    for (const IncludeElement* include : includes) {
        auto included = std::make_unique<ModelDocument>();
        Url first;
        const bool resolved = includeLocation(folder, *include, first);
        bool loaded = resolved && parseInto(first, *included);
        if (!loaded) {
            // What a broken first document left behind must not join the model.
            included = std::make_unique<ModelDocument>();
            const ModelElement* fallback = include->getChild(0);
            const ModelElement* inner =
                fallback && fallback->hasTag(ModelTag::kFallback) ? fallback->getChild(0) : nullptr;
            const IncludeElement* second =
                inner && inner->hasTag(ModelTag::kInclude) ? inner->as<IncludeElement>() : nullptr;
            Url other;
            loaded = second && includeLocation(folder, *second, other) && parseInto(other, *included);
        }
        if (!loaded) {
            const std::string path = resolved ? first.getPath().toUTF8() : include->href;
            ZorvDebugPrintCString(("Failed to include component model '" + path + "'!\n").c_str());
            return false;
        }
        for (const char* section : {ModelTag::kDefinitions, ModelTag::kParameters, ModelTag::kTemplates})
            document.getSection(section).moveChildrenFrom(included->getSection(section));
    }
    return true;
}

// ---- ComponentModelRegistry -------------------------------------------------------------------------

ComponentModelRegistry& ComponentModelRegistry::instance() {
    TZ_ASSERT_MAIN_THREAD();
    static ComponentModelRegistry registry;
    return registry;
}

void ComponentModelRegistry::add(ComponentModel& model) {
    TZ_ASSERT_MAIN_THREAD();
    models.push_back(ObjectRef<ComponentModel>(&model));
}

ComponentModel* ComponentModelRegistry::getModel(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= countModels()) return nullptr;
    return models[static_cast<std::size_t>(index)].get();
}

const TemplateElement* ComponentModelRegistry::findTemplate(std::string_view id) const {
    TZ_ASSERT_MAIN_THREAD();
    for (const auto& model : models)
        if (const ModelElement* found = model->getDocument().findTemplate(id))
            if (const TemplateElement* element = found->as<TemplateElement>()) return element;
    return nullptr;
}

void ComponentModelRegistry::removeAll() {
    TZ_ASSERT_MAIN_THREAD();
    models.clear();
}

} // namespace tz
