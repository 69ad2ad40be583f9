// File searches: what a search looks for (SearchDescription and its pattern and term-list kinds), the
// search of one folder (findFiles) and the search of a folder tree on a worker thread (FileSearch).
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/threads/WorkerThread.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

class ObjectList;

/** What a search looks for, and the test of a name against it. */
class ISearchDescription : public IUnknown {
public:
    static constexpr UID iid{0x0CC450AD, 0x3C9D, 0x4F78, 0xB2, 0x32, 0xDE, 0x38, 0x0D, 0xE1, 0xC1, 0x7E};

    virtual const IUrl& getStartPoint() const = 0;
    virtual const String& getSearchTerms() const = 0;
    virtual bool matchesName(const String& name) const = 0;
    virtual std::int32_t getUserValue() const = 0;
    virtual std::int32_t getOptions() const = 0;
    /** The number of terms of a term list; 0 for the other kinds. */
    virtual std::int32_t getTermCount() const = 0;
    /** The search terms of the term at index; the empty text outside or for the other kinds. */
    virtual const String& getTerm(std::int32_t index) const = 0;
    virtual const String& getDelimiters() const = 0;

protected:
    ~ISearchDescription() = default;
};

/** The plain kind: the terms occur in a name (or equal it). Made by create only. */
class SearchDescription : public Implements<Object, ISearchDescription> {
    DECLARE_CLASS(SearchDescription, Object)
public:
    enum Options : std::int32_t {
        kCaseSensitive = 0x01, // without it every comparison and pattern ignores case
        kWholeName = 0x02,     // a plain term must equal the name
        kIgnoreHyphens = 0x04, // "-" is removed from name and term before a plain comparison
        kQuotedPhrases = 0x08, // text in double quotes is one term (term lists only)
        kAllTermsMatch = 0x10  // every term must match (term lists only)
    };

    /** A new description (the caller owns it) of searchText from location:
        - without delimiters, a text holding "*" becomes a wildcard pattern matched against whole names, in
          which "*" stands for any text and every other character stands for itself; any other text is
          a plain description;
        - with delimiters, a term list: the text is split at each delimiter character (and, with
          kQuotedPhrases, phrases in double quotes are taken first), each piece becoming a plain or pattern
          description that ignores case and matches parts of names. Empty pieces are left out. */
    static SearchDescription* create(const Url& location, const String& searchText, std::int32_t options,
                                     const String& delimiters);

    const IUrl& getStartPoint() const override { return startPoint; }
    const String& getSearchTerms() const override { return searchTerms; }
    bool matchesName(const String& name) const override;
    std::int32_t getUserValue() const override { return userValue; }
    void setUserValue(std::int32_t value) { userValue = value; }
    std::int32_t getOptions() const override { return options; }
    std::int32_t getTermCount() const override { return 0; }
    const String& getTerm(std::int32_t index) const override;
    const String& getDelimiters() const override;

protected:
    SearchDescription(const Url& location, const String& terms, std::int32_t options);
    SearchDescription(const SearchDescription&) = delete;
    SearchDescription& operator=(const SearchDescription&) = delete;
    ~SearchDescription() override;

    static const String& emptyText();

    Url startPoint;
    String searchTerms;
    std::int32_t options;
    std::int32_t userValue = 0;
};

/** The wildcard kind, tested against the whole name. The pieces between the "*" are found from left to
    right, each at its first place after the one before: no backtracking, so a test takes time by the
    length of the name and the text alone. */
class PatternSearchDescription : public SearchDescription {
public:
    bool matchesName(const String& name) const override;

private:
    friend class SearchDescription;
    PatternSearchDescription(const Url& location, const String& terms, std::int32_t options);
    ~PatternSearchDescription() override;

    std::vector<String> pieces; // the text between the "*", empty ones kept: at least two
};

/** The term-list kind: counts its terms that match. */
class MultiSearchDescription : public SearchDescription {
public:
    bool matchesName(const String& name) const override;
    std::int32_t getTermCount() const override { return terms.count(); }
    const String& getTerm(std::int32_t index) const override;
    const String& getDelimiters() const override { return delimiters; }

private:
    friend class SearchDescription;
    MultiSearchDescription(const Url& location, const String& text, std::int32_t options,
                           const String& delimiters);
    ~MultiSearchDescription() override;

    ObjectArray terms; // owns its sub-descriptions
    String delimiters;
};

/** The face of an iterator over locations. */
class IFileIterator : public IUnknown {
public:
    static constexpr UID iid{0x1FA13B4D, 0x3736, 0x4CBF, 0xAB, 0xF2, 0x0C, 0x8D, 0x80, 0x86, 0xCE, 0xDC};
    /** The next location (no new reference), or null at the end. */
    virtual IUrl* nextUrl() = 0;

protected:
    ~IFileIterator() = default;
};

/** Walks a list of Url objects and keeps the list alive while it lives. */
class UrlListIterator : public Implements<RetainingIterator, IFileIterator> {
public:
    /** Retains list. */
    explicit UrlListIterator(ObjectList& list);

    IUrl* nextUrl() override;
};

/** The entries of a folder (files and folders) whose name with extension matches searchText (without
    delimiters, ignoring case); the caller owns the iterator. A folder that cannot be listed gives an
    iterator without entries. */
UrlListIterator* findFiles(const Url& folder, const String& searchText);

/** The file system's searcher of a description: walks the folder tree below the description's start point
    (links to folders not followed, at most FileSearch::kMaxDepth deep) on the thread that calls find,
    handing each entry whose name matches to a sink. It polls an abort flag before every entry. */
class FileSearcher {
public:
    using HitSink = std::function<void(Url& hit)>;
    using AbortFlag = std::function<bool()>;

    /** Keeps a reference to description, which find tests on its own thread alone. */
    explicit FileSearcher(ISearchDescription& description);

    /** Walks and reports the hits; false when the start point is no folder on disk or the walk was
        aborted. */
    bool find(const HitSink& sink, const AbortFlag& aborted) const;

private:
    void walk(const std::string& folder, std::int32_t depth, const HitSink& sink,
              const AbortFlag& aborted) const;

    ObjectRef<ISearchDescription> description;
};

/** A searcher for a description (the file system's "create searcher"). */
FileSearcher createFileSearcher(ISearchDescription& description);

/** Searches a folder and every folder below it for entries whose names a description matches, on a worker
    thread of its own; links to folders are not followed. Hits are posted to the main thread, where the
    search hands them to its observers as signals while the signal handler's queue is pumped:
    "Result" with the hit's Url object, and at the end "SearchDone" with 1 when the search was cancelled,
    0 when it went through. Messages of an earlier search are dropped. */
class FileSearch : public Object, private WorkerThread {
    DECLARE_CLASS(FileSearch, Object)
public:
    static constexpr std::int32_t kStopTimeout = 5000;
    static constexpr std::int32_t kMaxDepth = 64;
    static const char kResult[];
    static const char kSearchDone[];

    FileSearch();
    /** Cancels a running search and waits for it to end. */
    ~FileSearch() override;
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    /** Starts searching from description's start point; false while an earlier search still holds the
        worker, or when the start point is no folder on disk. The description is used on the worker
        thread until the search ends and must not be tested elsewhere meanwhile. */
    bool start(ISearchDescription& description);
    /** Asks a running search to end soon, without waiting for it. */
    void cancel() { requestStop(); }
    /** Cancels and waits at most timeout ms for the worker; true when it has ended and was let go. */
    bool stop(std::int32_t timeout = kStopTimeout);
    /** Waits at most timeout ms (negative: without limit) until the worker has posted its last message. */
    bool waitUntilFinished(std::int32_t timeout);
    bool isSearching() const { return isRunning(); }
    /** The hits handed to observers so far in this search. */
    std::int32_t countResults() const { return results; }

    /** Posted messages of the worker: forwarded to this object's observers. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    std::int32_t run() override;
    void post(const char* id, const Variant& value);

    ObjectRef<ISearchDescription> description;
    std::int32_t generation = 0;
    std::int32_t results = 0;

    Mutex mutex;
    ConditionVariable finishedChanged;
    bool finished TZ_GUARDED_BY(mutex) = true;
};

} // namespace tz
