// ConverterRegistry: the process-wide place where units register converters (an object into an object or
// interface of another kind), providers (asked in order for a result) and contributors (all offered a
// request), and where other units ask for them.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <list>

namespace tz {

class IStream;
class String;
class Url;

/** Turns objects into objects or interfaces of a kind named by a UID. */
class IConverter : public IUnknown {
public:
    static constexpr UID iid{0xD3E5962C, 0x0EA4, 0x431D, 0x93, 0xDA, 0x32, 0x3C, 0x9D, 0x3D, 0x72, 0xBC};
    virtual bool canConvert(IUnknown* object, const UID& kind) = 0;
    /** A counted interface for the caller, or null. */
    virtual IUnknown* convert(IUnknown* object, const UID& kind) = 0;

protected:
    ~IConverter() = default;
};

/** Answers a result built from three arguments. */
class IObjectProvider : public IUnknown {
public:
    static constexpr UID iid{0xEFF0D18E, 0xD6E6, 0x45BA, 0xA3, 0x9D, 0x54, 0x63, 0x53, 0x85, 0x61, 0x9D};
    virtual bool canProvide(IUnknown* a, IUnknown* b, IUnknown* c) = 0;
    /** A counted result for the caller, or null. */
    virtual IUnknown* provide(IUnknown* a, IUnknown* b, IUnknown* c) = 0;

protected:
    ~IObjectProvider() = default;
};

/** An object that is already what a contribution sink collects. */
class IContributionItem : public IUnknown {
public:
    static constexpr UID iid{0x06020167, 0xC3DA, 0x4456, 0xA8, 0x4C, 0x7C, 0x29, 0xD0, 0x18, 0x5C, 0x8B};

protected:
    ~IContributionItem() = default;
};

/** Collects what contributors add for a request. */
class IContributionSink : public IUnknown {
public:
    static constexpr UID iid{0xD41EA593, 0x5A53, 0x412D, 0xB8, 0xA4, 0x78, 0xD0, 0xF5, 0x2B, 0x45, 0x79};
    enum Flags : std::int32_t { kDirect = 1 };
    /** item is not retained by the call; the sink retains what it keeps. */
    virtual void addItem(IContributionItem* item, std::int32_t flags) = 0;

protected:
    ~IContributionSink() = default;
};

/** Offered every request; may add to the sink. */
class IContributor : public IUnknown {
public:
    static constexpr UID iid{0x0F74F20C, 0xFAFC, 0x4E50, 0xB7, 0x14, 0x61, 0x52, 0x75, 0xC1, 0x0E, 0xBD};
    /** A name for the contribution; never null ("" for the plain one). */
    virtual const char* getName() = 0;
    /** A title to show; false when there is none. */
    virtual bool getTitle(String& title) = 0;
    /** Whether something was added to sink. */
    virtual bool contribute(IContributionSink* sink, IUnknown* object, IUnknown* context) = 0;

protected:
    ~IContributor() = default;
};

class IConverterRegistry : public IConverter {
public:
    static constexpr UID iid{0x49EECF57, 0xC485, 0x4581, 0xBA, 0x10, 0x0B, 0x9F, 0xFA, 0x65, 0xE8, 0x45};
    static constexpr UID iid2{0xB8F8D127, 0xF618, 0x49CD, 0xB3, 0xB7, 0x2E, 0x1F, 0xEC, 0x4A, 0x7A, 0xB8};

    /** Each add appends and retains (null is ignored); the same handler added twice is there twice. Each
        remove drops and releases the first node holding exactly that pointer (nothing when absent). */
    virtual void addConverter(IConverter* converter) = 0;
    virtual void removeConverter(IConverter* converter) = 0;
    virtual void addProvider(IObjectProvider* provider) = 0;
    virtual void removeProvider(IObjectProvider* provider) = 0;
    virtual void addContributor(IContributor* contributor) = 0;
    virtual void removeContributor(IContributor* contributor) = 0;

protected:
    ~IConverterRegistry() = default;
};

/** Handlers are asked in registration order. A query works on a copy of the list, each handler retained
    while it is asked, so handlers may add or remove handlers meanwhile. No lock is taken: registering
    and querying belong to one thread at a time. */
class ConverterRegistry
    : public Implements<Object, IConverterRegistry, IConverter, IObjectProvider, IContributor> {
public:
    /** The process-wide registry, made on first use and handed to the kernel's cleanup list, which
        releases it at shut-down; a later call then makes a new one. No reference for the caller. */
    static ConverterRegistry& instance();

    ConverterRegistry() = default;
    /** Releases the converters, then the providers, then the contributors, each list in order. */
    ~ConverterRegistry() override;

    /** Yes when the object answers kind itself, when its class identifier is kind, or when a converter
        can; no for a null object or the null kind. */
    bool canConvert(IUnknown* object, const UID& kind) override;
    /** The object's own interface kind, else the object itself when its class identifier is kind, else
        the first non-null result of a converter that can convert it; null for a null object or kind. */
    IUnknown* convert(IUnknown* object, const UID& kind) override;
    void addConverter(IConverter* converter) override;
    void removeConverter(IConverter* converter) override;
    void addProvider(IObjectProvider* provider) override;
    void removeProvider(IObjectProvider* provider) override;
    void addContributor(IContributor* contributor) override;
    void removeContributor(IContributor* contributor) override;

    /** Whether some provider can provide. */
    bool canProvide(IUnknown* a, IUnknown* b, IUnknown* c) override;
    /** The result of the first provider that can provide and gives non-null, else null. */
    IUnknown* provide(IUnknown* a, IUnknown* b, IUnknown* c) override;

    const char* getName() override { return ""; }
    bool getTitle(String&) override { return false; }
    /** An object that is itself a contribution item goes straight to the sink (flag kDirect) and answers
        yes; otherwise every contributor is asked, also after a yes, and the answer is whether any said
        yes. */
    bool contribute(IContributionSink* sink, IUnknown* object, IUnknown* context) override;

    std::int32_t countConverters() const { return static_cast<std::int32_t>(converters.size()); }
    std::int32_t countProviders() const { return static_cast<std::int32_t>(providers.size()); }
    std::int32_t countContributors() const { return static_cast<std::int32_t>(contributors.size()); }
    /** The contributors in registration order (the export list of the file drags). */
    const std::list<ObjectRef<IContributor>>& getContributors() const { return contributors; }

private:
    template <class T>
    static void removeFirst(std::list<ObjectRef<T>>& list, T* handler);

    std::list<ObjectRef<IConverter>> converters;
    std::list<ObjectRef<IObjectProvider>> providers;
    std::list<ObjectRef<IContributor>> contributors;
};

/** An object that writes itself into a stream; what the options mean is its class's business. */
class IWritableObject : public IUnknown {
public:
    static constexpr UID iid{0x962F1343, 0xF35C, 0x424F, 0x91, 0x6F, 0x66, 0x48, 0xC7, 0xCA, 0x51, 0xFB};
    [[nodiscard]] virtual tresult writeToStream(IStream& stream, std::int32_t options) = 0;

protected:
    ~IWritableObject() = default;
};

/** Writes object into the file at location, safely: it goes into a temporary file beside it, which
    replaces the file only when the object answered success, so a failed write leaves an old file as it was.
    Answers the object's result; kResultFailed when the file cannot be created or replaced. */
[[nodiscard]] tresult writeObjectToUrl(IWritableObject& object, const Url& location, std::int32_t options);

} // namespace tz
