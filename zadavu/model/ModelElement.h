// The element tree of a component-model document: the element classes, their attributes and limits, and
// the table that makes an element for a tag name.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {

class ModelElement;
class ModelDocument;

// ---- attribute access ------------------------------------------------------------------------------

namespace model {

/** What an element reads its attributes from and writes them to; values are UTF-8. */
class AttributeAccessor {
public:
    /** The attribute's value; the empty text when it is absent. */
    virtual std::string_view get(std::string_view name) const = 0;
    /** Stores one attribute (replacing the value of one of the same name). */
    virtual void set(std::string_view name, std::string_view value) = 0;

protected:
    ~AttributeAccessor() = default;
};

/** An accessor over an ordered list of name and value pairs; set keeps the order of first setting. */
class AttributeList final : public AttributeAccessor {
public:
    AttributeList() = default;
    AttributeList(std::initializer_list<std::pair<std::string, std::string>> entries);

    std::string_view get(std::string_view name) const override;
    void set(std::string_view name, std::string_view value) override;

    /** The entries in order. */
    const std::vector<std::pair<std::string, std::string>>& entries() const { return list; }
    bool has(std::string_view name) const;
    void clear() { list.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> list;
};

} // namespace model

// ---- limits and words -------------------------------------------------------------------------------

/** Sizes of the text fields in bytes; longer values are cut at a UTF-8 character boundary. */
namespace ModelText {
inline constexpr std::size_t kShort = 31;   // "short", "range", "type" of data
inline constexpr std::size_t kName = 63;    // ids and most texts
inline constexpr std::size_t kString = 127; // "text" of a string
inline constexpr std::size_t kHref = 255;   // "href" of an include

/** text cut to at most maxBytes bytes without splitting a UTF-8 sequence. */
std::string cut(std::string_view text, std::size_t maxBytes);
} // namespace ModelText

/** Parameter types ("type" of a "uc:Param"). */
enum ModelParamType : std::int32_t {
    kModelToggle = 0,
    kModelInt = 1,
    kModelList = 2,
    kModelFloat = 3,
    kModelString = 4,
    kModelAlias = 5,
    kModelColor = 6
};

/** Parameter flag bits ("flags" of a "uc:Param" and a "uc:foreachparam"). */
enum ModelParamFlags : std::uint32_t {
    kParamBipolar = 0x01,
    kParamStorable = 0x02,
    kParamPrivate = 0x04,
    kParamLinkable = 0x08,
    kParamMutable = 0x10,
    kParamReadOnly = 0x20,
    kParamUser1 = 0x40,
    kParamUser2 = 0x80,
    kParamTagGiven = 0x100 // set internally when "tag" was present and readable
};

/** Component flag bits ("flags" of a "uc:Template" and a "uc:Component"). */
enum ModelComponentFlags : std::uint32_t {
    kComponentPublic = 0x1,
    kComponentMutable = 0x2,
    kComponentPrivateParams = 0x4
};

/** One word of a flag table. */
struct ModelFlagWord {
    const char* word;
    std::uint32_t bits;
};

/** The parameter and component flag words in table order. */
std::span<const ModelFlagWord> getParamFlagWords();
std::span<const ModelFlagWord> getComponentFlagWords();
/** The bits of the words found in text (see ModelElement.cpp for the word rule). */
std::uint32_t readFlagWords(std::string_view text, std::span<const ModelFlagWord> words);
/** The words whose bits are all set, in table order, separated by one blank. */
std::string writeFlagWords(std::uint32_t flags, std::span<const ModelFlagWord> words);
/** The value of a type word; any other word is toggle. */
std::int32_t readParamType(std::string_view word);
/** The word of a type value; empty for an unknown value. */
std::string_view writeParamType(std::int32_t type);

// ---- element classes --------------------------------------------------------------------------------

/** One row of the element-class table: a tag name and the factory of its elements. */
struct ElementClass {
    const char* name; // "" for the default class of unknown names
    std::unique_ptr<ModelElement> (*create)();
};

/** The process-wide element-class table, in its fixed order; lookup by exact name, first match. */
class ElementClassTable {
public:
    static std::span<const ElementClass> entries();
    /** The row of that name, or the default row (empty name) for any other. */
    static const ElementClass& find(std::string_view name);
    /** A new element of the class registered for the name, or a plain element with empty tag. */
    static std::unique_ptr<ModelElement> create(std::string_view name);
};

/** Tag names. */
namespace ModelTag {
inline constexpr const char* kParam = "uc:Param";
inline constexpr const char* kRange = "uc:Range";
inline constexpr const char* kData = "uc:Data";
inline constexpr const char* kString = "uc:String";
inline constexpr const char* kStringList = "uc:StringList";
inline constexpr const char* kParamList = "uc:ParamList";
inline constexpr const char* kTemplate = "uc:Template";
inline constexpr const char* kComponent = "uc:Component";
inline constexpr const char* kDefinitions = "uc:Definitions";
inline constexpr const char* kParameters = "uc:Parameters";
inline constexpr const char* kTemplates = "uc:Templates";
inline constexpr const char* kInclude = "xi:include";
inline constexpr const char* kFallback = "xi:fallback";
inline constexpr const char* kForeach = "uc:foreach";
inline constexpr const char* kForeachParam = "uc:foreachparam";
inline constexpr const char* kRoot = "uc:ComponentModel";
} // namespace ModelTag

/** One element of the tree. Plain elements read and write only "id". Not copyable; an element owns its
    children. */
class ModelElement {
public:
    explicit ModelElement(const ElementClass& elementClass);
    virtual ~ModelElement();
    ModelElement(const ModelElement&) = delete;
    ModelElement& operator=(const ModelElement&) = delete;

    /** The element's id, cut to 63 bytes. */
    std::string id;

    /** The tag name of the class that made the element; empty for an unknown name. */
    std::string_view getTagName() const { return elementClass->name; }
    bool hasTag(std::string_view name) const { return getTagName() == name; }
    const ElementClass& getElementClass() const { return *elementClass; }

    ModelElement* getParent() const { return parent; }
    /** The top of the tree (an element without parent answers itself). */
    virtual const ModelElement& getRoot() const;
    /** The document at the top of the tree, or null when the root is no document. */
    const ModelDocument* getDocument() const;

    /** Takes the attributes; absent ones keep or take their defaults. */
    virtual void read(const model::AttributeAccessor& attributes);
    /** Puts the attributes, in the class's order. */
    virtual void write(model::AttributeAccessor& attributes) const;

    const std::vector<std::unique_ptr<ModelElement>>& getChildren() const { return children; }
    std::size_t countChildren() const { return children.size(); }
    ModelElement* getChild(std::size_t index) const;
    /** Sets the child's parent and appends it; answers it. */
    ModelElement& appendChild(std::unique_ptr<ModelElement> child);
    /** Re-parents and appends all children of other, leaving it empty. */
    void moveChildrenFrom(ModelElement& other);
    /** The first child with that tag; none, or with create a new one appended. */
    ModelElement* findChild(std::string_view tagName, bool create = false);
    const ModelElement* findChild(std::string_view tagName) const;
    /** The position among the parent's children; -1 without parent. */
    std::int32_t getIndexInParent() const;

    /** The element as a class of the tree, or null when it is of another class. */
    template <class Element>
    const Element* as() const {
        return dynamic_cast<const Element*>(this);
    }

private:
    const ElementClass* elementClass;
    ModelElement* parent = nullptr;
    std::vector<std::unique_ptr<ModelElement>> children;
};

/** "uc:Range": a value range with its formatter and curve names. */
class RangeElement : public ModelElement {
public:
    enum Given : std::uint32_t {
        kMinGiven = 0x01,
        kMaxGiven = 0x02,
        kMidGiven = 0x04,
        kDefGiven = 0x08,
        kStepsGiven = 0x10
    };

    explicit RangeElement(const ElementClass& elementClass);

    double min = 0;
    double max = 1.0;
    double mid = 0;
    double def = 0; // equals min when "def" was not given
    std::int32_t steps = 0;
    std::string units; // 63 bytes
    std::string curve; // 63 bytes
    std::uint32_t given = 0;

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;

protected:
    void readRange(const model::AttributeAccessor& attributes);
    void writeRange(model::AttributeAccessor& attributes) const;
};

/** "uc:Param": one parameter of a list. */
class ParamElement : public RangeElement {
public:
    explicit ParamElement(const ElementClass& elementClass);

    std::string title;      // "name", 63 bytes
    std::string shortTitle; // "short", 31 bytes; read, never written
    std::int32_t type = kModelToggle;
    std::uint32_t flags = 0; // ModelParamFlags; kParamTagGiven when "tag" was readable
    std::string range;       // 31 bytes
    std::string className;   // 63 bytes
    std::int32_t tag = 0;    // "tag"; read, never written

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;

    /** The readable "tag"; else the position in the parent "uc:ParamList" plus its start tag; else -1. */
    std::int32_t getTag() const;
};

/** "uc:Data": a typed piece of text (JSON) collected from the element's content. */
class DataElement : public ModelElement {
public:
    explicit DataElement(const ElementClass& elementClass);

    std::string type;    // 31 bytes
    std::string content; // UTF-8, the trimmed pieces of character data joined

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "uc:String": one text of a string list. */
class StringElement : public ModelElement {
public:
    explicit StringElement(const ElementClass& elementClass);

    std::string text; // 127 bytes

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "uc:ParamList": named parameters, extending one list and mixing in another. */
class ParamListElement : public ModelElement {
public:
    explicit ParamListElement(const ElementClass& elementClass);

    std::string inherit; // 63 bytes
    std::string mixin;   // 63 bytes
    std::int32_t startTag = 0;

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "uc:Template": a tree of components to build, by class name and parameter list. */
class TemplateElement : public ModelElement {
public:
    explicit TemplateElement(const ElementClass& elementClass);

    std::string inherit; // 63 bytes each
    std::string paramList;
    std::string className;
    std::string classFallback;
    std::string classData;
    std::uint32_t flags = 0; // ModelComponentFlags
    std::int32_t storageTag = 0;

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;

protected:
    void readTemplate(const model::AttributeAccessor& attributes);
    void writeTemplate(model::AttributeAccessor& attributes) const;
};

/** "uc:Component": one component of a template tree; its id is the component's name. */
class ComponentElement : public TemplateElement {
public:
    explicit ComponentElement(const ElementClass& elementClass);

    std::string templateName; // "template", 63 bytes each
    std::string title;        // "name"
    std::string group;
    std::string condition;

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "xi:include": another document whose sections join this one. */
class IncludeElement : public ModelElement {
public:
    explicit IncludeElement(const ElementClass& elementClass);

    std::string href; // 255 bytes

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "uc:foreach": repeats its children for min..max; its id is the loop variable's name. */
class ForeachElement : public ModelElement {
public:
    explicit ForeachElement(const ElementClass& elementClass);

    std::int32_t min = 0;
    std::int32_t max = 0;

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

/** "uc:foreachparam": repeats its children for the parameters of a component; its id is the variable
    that receives each parameter's id. */
class ForeachParamElement : public ModelElement {
public:
    explicit ForeachParamElement(const ElementClass& elementClass);

    std::string component;    // 63 bytes: slash-separated path of a "uc:Component"
    std::string nameVariable; // "name", 63 bytes
    std::uint32_t flags = 0;  // ModelParamFlags

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;
};

} // namespace tz
