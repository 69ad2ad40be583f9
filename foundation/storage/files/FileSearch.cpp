/*
 * Matches entry names against search text, and lists or walks folders for the names that match.
 * SearchDescription::create picks the kind of match (plain, pattern or several terms), and callers
 * then use matchesName without knowing which. findFiles lists a single folder at once, while
 * FileSearch runs FileSearcher over a folder tree on a worker thread. The worker signals no
 * observer itself: it posts its hits and a last message to the FileSearch, whose notify passes
 * them on. A generation number, raised by start and carried in those messages, separates one
 * search from the next.
 */
#include "foundation/storage/files/FileSearch.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/files/FileSystem.h"

#include <chrono>
#include <vector>

namespace tz {
namespace {

/** The pieces of text between the separator characters; empty pieces are kept, so that the position of
    a piece says which separators came before it. */
std::vector<String> split(const String& text, const String& separators) {
    std::vector<String> pieces;
    std::int32_t start = 0;
    // The loop runs one step past the end so that the text after the last separator becomes a
    // piece too. "a**b" split at "*" gives "a", "" and "b"; empty text gives one empty piece, so
    // the result is never empty.
    for (std::int32_t i = 0; i <= text.length(); ++i) {
        if (i < text.length()) {
            const char16_t c = text.at(i);
            bool separator = false;
            for (std::int32_t s = 0; s < separators.length() && !separator; ++s)
                separator = separators.at(s) == c;
            if (!separator) continue;
        }
        pieces.push_back(text.subString(start, i - start));
        start = i + 1;
    }
    return pieces;
}

/** The name in the form the search terms are in, so that an accent stored apart from its letter matches. */
String normalized(const String& name) {
    String text = name;
    text.normalize(0);
    return text;
}

} // namespace

// All kinds share the one record; its factory makes a plain Object, since descriptions come from create.
constinit ClassDescription SearchDescription::typeInfo(&Object::typeInfo, &newInstanceOf<Object>,
                                                       "SearchDescription");
CLASS_INITIALIZER(SearchDescription) = ClassDescription::Initializer(SearchDescription::typeInfo).done();

// ---- SearchDescription --------------------------------------------------------------------------------

SearchDescription::SearchDescription(const Url& location, const String& terms, std::int32_t options)
    : startPoint(location), searchTerms(terms), options(options) {}

SearchDescription::~SearchDescription() = default;

const String& SearchDescription::emptyText() {
    static const String empty;
    return empty;
}

SearchDescription* SearchDescription::create(const Url& location, const String& searchText,
                                             std::int32_t options, const String& delimiters) {
    String terms = searchText;
    terms.normalize(0);
    // Delimiters are tested first. Text with both delimiters and "*" becomes several terms, and a
    // term holding "*" becomes a pattern when it passes through here again without delimiters.
    if (!delimiters.isEmpty()) return new MultiSearchDescription(location, terms, options, delimiters);
    if (terms.contains(String("*"))) return new PatternSearchDescription(location, terms, options);
    return new SearchDescription(location, terms, options);
}

bool SearchDescription::matchesName(const String& name) const {
    String candidate = normalized(name);
    String terms = searchTerms;
    if (options & kIgnoreHyphens) {
        candidate.replace(String("-"), String());
        terms.replace(String("-"), String());
    }
    const bool caseSensitive = (options & kCaseSensitive) != 0;
    if (options & kWholeName)
        return caseSensitive ? candidate.equals(terms) : candidate.compare(terms, IString::kIgnoreCase) == 0;
    return candidate.contains(terms, caseSensitive);
}

const String& SearchDescription::getTerm(std::int32_t) const { return emptyText(); }
const String& SearchDescription::getDelimiters() const { return emptyText(); }

// ---- PatternSearchDescription -------------------------------------------------------------------------

PatternSearchDescription::PatternSearchDescription(const Url& location, const String& terms,
                                                   std::int32_t options)
    : SearchDescription(location, terms, options), pieces(split(terms, String("*"))) {}

PatternSearchDescription::~PatternSearchDescription() = default;

bool PatternSearchDescription::matchesName(const String& name) const {
    const String candidate = normalized(name);
    const bool caseSensitive = (options & kCaseSensitive) != 0;
    // create uses this kind only for text with a "*", so there are at least two pieces: the first
    // is bound to the start of the name, the last to its end.
    const String& first = pieces.front();
    // The length test below keeps the two from sharing characters: "ab*ba" must not match "aba",
    // which starts with "ab" and ends with "ba" but is shorter than both together.
    const String& last = pieces.back();
    // Ignoring case compares code point by code point, so a piece found spans its own length.
    if (candidate.length() < first.length() + last.length() || !candidate.startsWith(first, caseSensitive) ||
        !candidate.endsWith(last, caseSensitive))
        return false;
    std::int32_t from = first.length();
    const std::int32_t end = candidate.length() - last.length(); // the last piece's place, fixed
    // Each middle piece takes its earliest place after the one before, which leaves the most room
    // for the rest, so no other placement needs trying. For "a*bc*d" and "axbcyd", from is 1 and
    // end is 5; "bc" is found at 1 in "xbcy", and from becomes 4.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const String& piece = pieces[i];
        if (piece.isEmpty()) continue;
        if (end - from < piece.length()) return false;
        const std::int32_t at = candidate.subString(from, end - from).find(piece, caseSensitive);
        if (at < 0) return false;
        from += at + piece.length();
    }
    return true;
}

// ---- MultiSearchDescription ---------------------------------------------------------------------------

MultiSearchDescription::MultiSearchDescription(const Url& location, const String& text, std::int32_t options,
                                               const String& delimiters)
    : SearchDescription(location, text, options), delimiters(delimiters) {
    terms.setOwnsItems(true);
    const auto addTerm = [&](const String& piece) {
        // Options 0 let a plain term match anywhere in the name without regard to case. Empty
        // pieces, as two delimiters in a row leave, add no term.
        if (!piece.isEmpty()) terms.add(SearchDescription::create(location, piece, 0, String()));
    };
    String remaining;
    if (options & kQuotedPhrases) {
        const std::int32_t lastQuote = text.find(String("\""), true, true);
        const bool endsWithQuote = lastQuote >= 0 && lastQuote == text.length() - 1;
        const std::vector<String> pieces = split(text, String("\""));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bool last = i + 1 == pieces.size();
            // Splitting at the quotes puts quoted text at the odd positions. An odd last piece
            // whose quote was never closed is treated as ordinary text and split at the
            // delimiters. Phrases enter the list before the loose words, so term indexes need not
            // follow the order of the text.
            if (i % 2 == 1 && (!last || endsWithQuote))
                addTerm(pieces[i]);
            else
                remaining.append(pieces[i]);
        }
    } else {
        remaining = text;
    }
    for (const String& token : split(remaining, delimiters))
        addTerm(token);
}

MultiSearchDescription::~MultiSearchDescription() = default;

bool MultiSearchDescription::matchesName(const String& name) const {
    std::int32_t matches = 0;
    for (std::int32_t i = 0; i < terms.count(); ++i) {
        auto* term = static_cast<SearchDescription*>(terms.at(i));
        if (term->matchesName(name)) ++matches;
    }
    // With no terms at all, kAllTermsMatch accepts every name (0 == 0), while without it no name
    // matches.
    return options & kAllTermsMatch ? matches == terms.count() : matches > 0;
}

const String& MultiSearchDescription::getTerm(std::int32_t index) const {
    Object* item = terms.at(index);
    if (!item || !item->canCast<SearchDescription>()) return emptyText();
    return static_cast<SearchDescription*>(item)->getSearchTerms();
}

// ---- findFiles ----------------------------------------------------------------------------------------

UrlListIterator::UrlListIterator(ObjectList& list) : Implements(list.newIterator(), &list) {}

IUrl* UrlListIterator::nextUrl() {
    while (!done()) {
        Object* item = next();
        if (item && item->canCast<Url>()) return static_cast<Url*>(item);
    }
    return nullptr;
}

UrlListIterator* findFiles(const Url& folder, const String& searchText) {
    ObjectRef<ObjectList> list;
    list = makeRef<ObjectList>();
    list->setOwnsItems(true);
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(folder, searchText, 0, String()));
    std::string path;
    ObjectRef<IFolderIterator> entries;
    // A location that is no file on disk leaves entries null, and the caller gets an iterator over
    // an empty list.
    if (toFilePath(folder, path))
        entries.adopt(ZorvGetFileSystem().newIterator(path.c_str(), IFileSystem::kIterateAll));
    FileInfo entry;
    while (entries && entries->next(entry)) {
        auto* url = new Url;
        url->fromPosixPath(entry.path.c_str(), entry.isFolder ? IUrl::kFolder : IUrl::kFile);
        String name;
        url->getName(name, true);
        if (description->matchesName(name))
            list->add(url);
        else
            url->release(); // the name did not match
    }
    return new UrlListIterator(*list);
}

// ---- FileSearch ---------------------------------------------------------------------------------------

const char FileSearch::kResult[] = "Result";
const char FileSearch::kSearchDone[] = "SearchDone";

DEFINE_CLASS(FileSearch, Object, "FileSearch");
CLASS_INITIALIZER(FileSearch) = ClassDescription::Initializer(FileSearch::typeInfo).done();

FileSearch::FileSearch() : WorkerThread("Search") {}

FileSearch::~FileSearch() {
    // run reads this object's members, so the worker must be gone before they are.
    requestStop();
    WorkerThread::stop(-1);
}

bool FileSearch::start(ISearchDescription& newDescription) {
    // The thread is held until notify handles the last message or stop ends it, so a new search
    // can still be refused shortly after the worker has finished.
    if (hasThread()) return false;
    std::string folder;
    FileInfo info;
    if (!toFilePath(newDescription.getStartPoint(), folder) ||
        !ZorvGetFileSystem().getFileInfo(folder.c_str(), info) || !info.isFolder)
        return false;
    // The description and generation are set before the thread starts, since the worker reads them
    // without the mutex. Raising generation also makes messages still queued from the previous
    // search stale.
    description.assign(&newDescription);
    ++generation;
    results = 0;
    {
        MutexLock guard(mutex);
        finished = false;
    }
    if (WorkerThread::start()) return true;
    MutexLock guard(mutex);
    // Without a worker nothing else would set this again, and waitUntilFinished with a negative
    // timeout would not return.
    finished = true;
    return false;
}

bool FileSearch::stop(std::int32_t timeout) {
    requestStop();
    return WorkerThread::stop(timeout);
}

bool FileSearch::waitUntilFinished(std::int32_t timeout) {
    MutexLock guard(mutex);
    if (timeout < 0) {
        finishedChanged.wait(guard, [this]() TZ_REQUIRES(mutex) { return finished; });
        return true;
    }
    return finishedChanged.waitFor(guard, std::chrono::milliseconds(timeout),
                                   [this]() TZ_REQUIRES(mutex) { return finished; });
}

std::int32_t FileSearch::run() {
    FileSearcher(*description)
        .find(
            [this](Url& hit) {
                Variant value;
                value.setObject(&hit);
                post(kResult, value);
            },
            [this] { return isStopRequested(); });
    // Posted before finished is set, so whoever waitUntilFinished releases finds the last message
    // already posted. Its value is 1 when a stop was requested, otherwise 0.
    post(kSearchDone, Variant(static_cast<std::int32_t>(isStopRequested() ? 1 : 0)));
    MutexLock guard(mutex);
    finished = true;
    finishedChanged.notifyAll();
    return 0;
}

FileSearcher::FileSearcher(ISearchDescription& description) : description(&description) {}

bool FileSearcher::find(const HitSink& sink, const AbortFlag& aborted) const {
    std::string folder;
    FileInfo info;
    if (!toFilePath(description->getStartPoint(), folder) ||
        !ZorvGetFileSystem().getFileInfo(folder.c_str(), info) || !info.isFolder)
        return false;
    walk(folder, 0, sink, aborted);
    return !aborted();
}

void FileSearcher::walk(const std::string& folder, std::int32_t depth, const HitSink& sink,
                        const AbortFlag& aborted) const {
    ObjectRef<IFolderIterator> entries;
    // Names and types are all a name search needs: nothing else of an entry is read.
    entries.adopt(ZorvGetFileSystem().newIterator(folder.c_str(),
                                                  IFileSystem::kIterateAll | IFileSystem::kIterateTypesOnly));
    FileInfo entry;
    // A null iterator only skips this folder; the search goes on with its siblings. The abort flag
    // is asked before each entry at every level, so a stop unwinds the whole recursion.
    while (entries && !aborted() && entries->next(entry)) {
        if (description->matchesName(String::fromUTF8(entry.name))) {
            ObjectRef<Url> url;
            url = makeRef<Url>();
            if (url->fromPosixPath(entry.path.c_str(), entry.isFolder ? IUrl::kFolder : IUrl::kFile))
                sink(*url);
        }
        // A link to a folder can be a hit but is not entered, so a link back up cannot lead in
        // circles. The start folder has depth 0; folders at kMaxDepth are still listed, but their
        // subfolders are only tested by name.
        if (entry.isFolder && !entry.isLink && depth < FileSearch::kMaxDepth)
            walk(entry.path, depth + 1, sink, aborted);
    }
}

FileSearcher createFileSearcher(ISearchDescription& description) { return FileSearcher(description); }

void FileSearch::post(const char* id, const Variant& value) {
    // The generation travels along, so that what an earlier search left in the queue can be told apart.
    auto* message = new Message(MutableCString(id), value, Variant(generation));
    message->post(this, 0);
}

void FileSearch::notify(ISubject* subject, IMessage& message) {
    if (subject || message.getArgCount() < 2) return Object::notify(subject, message);
    // After start has raised generation from 3 to 4, a hit still queued with 3 ends here and is
    // neither counted nor forwarded.
    if (message.getArg(1).asInt() != generation) return;
    const MutableCString& id = message.getID();
    if (id == MutableCString(kResult)) {
        ++results;
        Message forwarded(MutableCString(kResult), message.getArg(0));
        signal(forwarded);
    } else if (id == MutableCString(kSearchDone)) {
        // The worker has said its last word: let its thread go, within the time any search stop allows.
        WorkerThread::stop(kStopTimeout);
        // Signalled after the thread is stopped because start refuses while one is held; once it
        // is gone, an observer can begin the next search from this very signal.
        Message forwarded(MutableCString(kSearchDone), message.getArg(0));
        signal(forwarded);
    }
}

} // namespace tz
