// Result items and lists: the entries of the account service's lists (storage entries, collaborators,
// beta programmes, content items) and the storable lists that hold them.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/DateTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class AttributeQueue;
class Attributes;

/** An entry with an id and a title. Entries are equal when both are result items with equal ids,
    whatever their classes. */
class ResultItem : public Object {
    DECLARE_CLASS(ResultItem, Object)
public:
    ResultItem() = default;
    ResultItem(const ResultItem& other) : Object(other), id(other.id), title(other.title) {}
    ResultItem& operator=(const ResultItem&) = delete;

    Object* clone() const override { return new ResultItem(*this); }
    bool equals(const Object& other) const override;
    /** "id" and "title" as texts (a number as its decimal text, a missing member as the empty text). */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    /** The text of a member: a text as it is, a number printed, anything else empty. */
    static String textOf(const Attributes& attributes, const char* name);

    String id;
    String title;
};

/** A downloadable content item: a result item that may be an extension. */
class ContentItem : public ResultItem {
    DECLARE_CLASS(ContentItem, ResultItem)
public:
    ContentItem() = default;
    ContentItem(const ContentItem& other) : ResultItem(other), extension(other.extension) {}
    Object* clone() const override { return new ContentItem(*this); }

    bool extension = false;
};

class StorageItem : public ResultItem {
    DECLARE_CLASS(StorageItem, ResultItem)
public:
    StorageItem() = default;
    StorageItem(const StorageItem& other);
    Object* clone() const override { return new StorageItem(*this); }
    /** The archive keys ("name", "createdBy.userName", "fileSize" …); "createdAt" only when present. */
    bool load(const Storage& storage) override;
    /** "createdAt" only when set, "fileSize" only when not 0, the URLs only when not empty. */
    bool save(const Storage& storage) const override;
    /** One entry of a service reply ("name" else "filename", "createdBy" object, "filesize"). */
    void readReply(const Attributes& entry);

    String type;
    String description;
    DateTime createdAt; // 1900-01-01: no date
    String createdByUserName;
    String createdByDisplayName;
    String permissions;
    std::int64_t fileSize = 0;
    String alternativeURL;
    String imageURL;
    /** Shared by clones. */
    ObjectRef<Object> attached;
};

class Collaborator : public ResultItem {
    DECLARE_CLASS(Collaborator, ResultItem)
public:
    Collaborator() = default;
    Collaborator(const Collaborator& other);
    Object* clone() const override { return new Collaborator(*this); }
    /** "id", "name", "user_id", "email", "role", "status". */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    String userId;
    String email;
    String role;
    String status;
};

class BetaProgram : public ResultItem {
    DECLARE_CLASS(BetaProgram, ResultItem)
public:
    BetaProgram() { products.setOwnsItems(true); }
    BetaProgram(const BetaProgram& other) : ResultItem(other), products(other.products) {}
    Object* clone() const override { return new BetaProgram(*this); }
    /** Its title. */
    bool toString(String& text) const override;
    /** "id", "title", then the product entries of the unnamed queue. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    /** Owned entries of an id and a title each. */
    ObjectList products;
};

/** A storable list of result items that it owns. Answers the storable face and the container face (an
    iterator over its items). */
class ResultList : public Implements<StorableObject, IContainer> {
    DECLARE_CLASS(ResultList, StorableObject)
public:
    ResultList() { items.setOwnsItems(true); }
    ResultList(const ResultList& other) : Implements(other), items(other.items) {}
    ResultList& operator=(const ResultList&) = delete;

    Object* clone() const override { return new ResultList(*this); }
    /** Nothing to read here: the list subclasses read their entries. */
    bool load(const Storage&) override { return true; }
    /** The items in order as objects of a queue under the empty name. */
    bool save(const Storage& storage) const override;

    /** Hands every element of the queue that is an attribute list to addEntry; skips the others. */
    virtual void addEntries(AttributeQueue& queue);
    /** Appends a plain result item made from the element. */
    virtual void addEntry(Attributes& element);

    IIterator* createIterator() override { return items.createIterator(); }

    const ObjectList& getItems() const { return items; }
    ObjectList& getItems() { return items; }
    std::int32_t count() const { return items.count(); }
    ResultItem* at(std::int32_t index) const { return static_cast<ResultItem*>(items.at(index)); }

protected:
    ObjectList items;
};

class StorageList : public ResultList {
    DECLARE_CLASS(StorageList, ResultList)
public:
    StorageList() = default;
    StorageList(const StorageList& other) : ResultList(other) {}
    Object* clone() const override { return new StorageList(*this); }
    /** Appends every entry object of its class found in the archive. */
    bool load(const Storage& storage) override;
    void addEntry(Attributes& element) override;
};

class CollaboratorList : public ResultList {
    DECLARE_CLASS(CollaboratorList, ResultList)
public:
    CollaboratorList() = default;
    CollaboratorList(const CollaboratorList& other) : ResultList(other) {}
    Object* clone() const override { return new CollaboratorList(*this); }
    /** Appends every entry object of its class found in the archive. */
    bool load(const Storage& storage) override;
    void addEntry(Attributes& element) override;
};

class BetaProgramList : public ResultList {
    DECLARE_CLASS(BetaProgramList, ResultList)
public:
    BetaProgramList() = default;
    BetaProgramList(const BetaProgramList& other) : ResultList(other) {}
    Object* clone() const override { return new BetaProgramList(*this); }
    /** Appends every entry object of its class found in the archive. */
    bool load(const Storage& storage) override;
    void addEntry(Attributes& element) override;
};

/** Integer time (seconds since 1970, UTC) and date and time; times beyond the years 1 to 9999 are held
    at those ends. */
DateTime dateTimeFromSeconds(std::int64_t seconds);
std::int64_t secondsFromDateTime(const DateTime& value);

/** Registers the result classes (called by registerWebClientClasses). */
void registerResultClasses();

} // namespace tz
