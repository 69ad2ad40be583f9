/*
 * Reads a folder's rule document into lists of entry names and tests entries against them. load
 * takes each rule out of the storage, lets its hides compare a filter variable with the rule's
 * texts, and keeps only the name of a rule that counts in the current mode. matches then needs
 * just the mode and those lists, so a variable changed after loading has no effect until the
 * document is loaded again.
 */
#include "foundation/storage/files/FileFilter.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(FileFilter, StorableObject, "FileFilter");
CLASS_INITIALIZER(FileFilter) = ClassDescription::Initializer(FileFilter::typeInfo).registerClass();

DEFINE_CLASS(FileFilter::Item, Object, "FileFilter::Item");
CLASS_INITIALIZER(FileFilterItem) = ClassDescription::Initializer(FileFilter::Item::typeInfo).done();

DEFINE_CLASS_PERSISTENT(FileFilter::FileItem, FileFilter::Item, "FileFilter::FileItem", "FileFilter.File");
CLASS_INITIALIZER(FileFilterFileItem) =
    ClassDescription::Initializer(FileFilter::FileItem::typeInfo).registerClass();

DEFINE_CLASS_PERSISTENT(FileFilter::FolderItem, FileFilter::Item, "FileFilter::FolderItem",
                        "FileFilter.Folder");
CLASS_INITIALIZER(FileFilterFolderItem) =
    ClassDescription::Initializer(FileFilter::FolderItem::typeInfo).registerClass();

namespace {

const String& wildcard() {
    static const String* const text = new String("*");
    return *text;
}

bool ruleMatches(const String& rule, const String& name) {
    // Without a "*" the rule must equal the whole name. A plain SearchDescription would accept it
    // anywhere inside the name, so "temp" would also hit "template.txt".
    if (!rule.contains(wildcard())) return rule.compare(name, IString::kIgnoreCase) == 0;
    // With a "*" in the text and no delimiters, create answers a pattern, and options 0 make it
    // ignore case.
    SearchDescription* pattern = SearchDescription::create(Url(), rule, 0, String());
    const bool matched = pattern && pattern->matchesName(name);
    if (pattern) pattern->release(); // the pattern we made
    return matched;
}

String textOf(const Attributes& list, const char* name) {
    String text;
    getStringAttribute(list, text, name);
    return text;
}

} // namespace

// ---- FileFilter ------------------------------------------------------------------------------------

FileFilter::FileFilter(const Url& folder) {
    Url document(folder);
    document.descend(String(kDocumentName), IUrl::kFile);
    (void)loadFromFile(document); // a folder without the document has no exclusions
}

FileFilter::FileFilter(const FileFilter& other)
    : Implements(other), filterMode(other.filterMode), excludedFolders(other.excludedFolders),
      excludedFiles(other.excludedFiles), includedFolders(other.includedFolders),
      includedFiles(other.includedFiles) {}

FileFilter::~FileFilter() = default;

StringDictionary& FileFilter::getVariables() {
    // Item::hides comes here for a rule with a key, which ties loading such a document to the main
    // thread as well.
    TZ_ASSERT_MAIN_THREAD();
    // Made on first use and kept for the life of the process.
    static StringDictionary* const variables = new StringDictionary;
    return *variables;
}

const ClassFilter* FileFilter::getClassFilter() const {
    static const ClassFilter* const rules = new ClassFilter{"FileFilter.File", "FileFilter.Folder"};
    return rules;
}

bool FileFilter::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // Only the exact text "include" selects include mode; a missing or different value means
    // exclude mode.
    filterMode = textOf(list, "filtermode").toUTF8() == "include" ? kIncludeMode : kExcludeMode;

    ObjectRef<StringList> folders, files;
    // Both lists exist after loading even when no rule counts: an include document then hides
    // every entry, an exclude document shows every entry.
    folders = makeRef<StringList>();
    files = makeRef<StringList>();
    if (filterMode == kIncludeMode) {
        includedFolders = folders;
        includedFiles = files;
    } else {
        excludedFolders = folders;
        excludedFiles = files;
    }

    while (const ObjectRef<Item> item = Attributes::unqueueObject<Item>(list, "")) {
        if (item->hides() == (filterMode == kExcludeMode))
            (item->canCast(FolderItem::typeInfo) ? folders : files)->add(item->name);
    }
    return true;
}

bool FileFilter::listMatches(const StringList* list, const String& name) {
    if (!list) return false;
    for (std::int32_t i = 0, count = list->count(); i < count; ++i)
        if (ruleMatches(list->at(i), name)) return true;
    return false;
}

bool FileFilter::matches(const IUrl& url) const {
    String name;
    url.getName(name, true);
    const bool folder = url.getType() == IUrl::kFolder;
    if (filterMode == kIncludeMode)
        return listMatches(folder ? includedFolders.get() : includedFiles.get(), name);
    // A null list matches nothing, so a filter that has loaded no document shows every entry.
    return !listMatches(folder ? excludedFolders.get() : excludedFiles.get(), name);
}

// ---- FileFilter::Item ------------------------------------------------------------------------------

bool FileFilter::Item::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    name = textOf(list, "name");
    key = textOf(list, "key");
    include = textOf(list, "include");
    exclude = textOf(list, "exclude");
    return true;
}

bool FileFilter::Item::hides() const {
    const String value = key.isEmpty() ? String() : getVariables().get(key);
    // With include "A" and exclude "B", the value "A" gives false, "B" gives true, and "C" gives
    // true because it differs from the include text. A rule with neither key nor texts compares
    // two empty strings and hides its entry.
    return value == exclude || (!include.isEmpty() && !(value == include));
}

} // namespace tz
