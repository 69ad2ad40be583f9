/*
 * Provides the base class of option pages, the lists that group them and the manager that hands
 * the lists to the options dialog. A page owns its elements: opened reloads them from their
 * stores, apply writes back the changed ones, and a change to an element's parameter runs through
 * notify to the page's own "changed" signal. Face objects inside pages and lists expose them
 * through interfaces and share their owner's reference count. The manager is made on first use and
 * restores the last selected page's name; the termination hook saves that name and then empties
 * the main list. Manager calls belong on the main thread.
 */
#include "framework/application/options/UserOption.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/options/UserOptionElement.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>

namespace tz {

namespace {

BEGIN_TRANSLATIONS(UserOption::kTranslationScope);
TranslatedString optionsTitle("Options");
END_TRANSLATIONS;

// Holds no reference: the kernel's cleanup list owns the manager, and the manager's destructor
// resets this pointer.
UserOptionManager* theManager TZ_GUARDED_BY(theMainThread) = nullptr;

// The result is empty when the component has no theme that offers ITheme, so callers test it.
ObjectRef<ITheme> themeOf(const Component& component) {
    return adoptRef(tz::queryInterface<ITheme>(component.getTheme()));
}

void storeUserOptionState() { UserOptionManager::saveUserOptionState(); }

// The save needs the manager and the settings to be alive still, so the priority must keep this
// hook ahead of their cleanup. If no manager was ever made, it does nothing.
KERNEL_TERMINATE_HOOK(storeUserOptionState, UserOptionManager::kTerminatePriority);

} // namespace

// ---- UserOption ----

DEFINE_CLASS(UserOption, Component, "UserOption");
CLASS_INITIALIZER(UserOption) =
    ClassDescription::Initializer(UserOption::typeInfo).classNamespace("Zorv").registerClass();

UserOption::UserOption(const String& name, const String& title) : Component(name, title) {}

UserOption::UserOption(const UserOption& other)
    : Component(other), formName(other.formName), modified(other.modified) {
    // An element whose class has no copy of its own clones into a plain object, which is no element: it is
    // left out rather than run as one.
    for (const ObjectRef<UserOptionElement>& element : other.elements) {
        // The clone's own reference belongs to this local and ends with the iteration, while the
        // entry in elements keeps another. A rejected clone is freed the same way.
        ObjectRef<Object> copy = adoptRef(element->clone());
        if (!copy || !copy->canCast<UserOptionElement>()) continue;
        auto* copied = static_cast<UserOptionElement*>(copy.get());
        elements.emplace_back(copied);
        // The copy follows its own elements, so a change to one of their parameters signals from
        // the copy as well.
        observeElement(*copied);
    }
}

UserOption::~UserOption() {
    followed.clear(); // stops observing before the elements and their parameters go
    elements.clear();
}

Object* UserOption::clone() const { return new UserOption(*this); }

tresult UserOption::queryInterface(const UID& iid, void** object) {
    if (object && iid == IUserOption::iid) {
        // The face has no count of its own, so the reference handed out is one on the page, and
        // releasing the face releases the page.
        retain();
        *object = &face;
        return kResultOk;
    }
    return Component::queryInterface(iid, object);
}

// Gives null for a null pointer, for an object that is no UserOption and for a face that is not
// the page's own. The returned page carries no extra reference.
UserOption* UserOption::fromFace(IUserOption* option) {
    if (!option) return nullptr;
    // Only our own face answers the object face of its page.
    auto* page = unknown_cast<UserOption>(option);
    return page && page->asUserOption() == option ? page : nullptr;
}

IImage* UserOption::getIcon() {
    // The page name selects the image: "AutoSaveOption" looks for "OptionIcon:AutoSaveOption".
    // Renaming a page therefore also changes which icon is found.
    MutableCString iconName("OptionIcon:");
    iconName.makeWritable();
    iconName.appendString(getName());
    ObjectRef<ITheme> theme = themeOf(*this);
    return theme ? theme->getImage(iconName.str()) : nullptr;
}

// Either the page's own flag or one changed element is enough, so a page without elements can
// still ask to be applied by setting modified.
bool UserOption::needsApply() {
    if (modified) return true;
    return std::any_of(elements.begin(), elements.end(),
                       [](const ObjectRef<UserOptionElement>& element) { return element->isChanged(); });
}

bool UserOption::apply() {
    // Unchanged elements are skipped, so confirming a page does not rewrite their stored values.
    // SliderModeElement depends on this to keep a mode that its list cannot show.
    for (const ObjectRef<UserOptionElement>& element : elements)
        if (element->isChanged()) element->apply();
    modified = false;
    return true;
}

void UserOption::opened() {
    for (const ObjectRef<UserOptionElement>& element : elements)
        element->reload();
    // Cleared last, because reloading moves parameters and may run change handlers that set the
    // flag.
    modified = false;
}

void UserOption::closed() {}

void UserOption::postRestartRequest(const String& text) {
    NamedSubject application("Zorv.Application");
    Variant argument(text);
    // The signal is deferred, so it is not delivered inside the parameter change that caused it.
    // The message then outlives this call and the caller's text, which is why the argument is
    // shared.
    application.deferSignal(new Message(MutableCString("RequestRestart"), argument.share()));
}

// Registers the element's parameter with the page and starts following it. An element without a
// parameter is left alone, so its changes are seen only through isChanged.
void UserOption::observeElement(UserOptionElement& element) {
    IParameter* parameter = element.getParameter();
    if (!parameter) return;
    // A copied page already shares its original's parameters through the Component part.
    ParamContainer& params = getParams();
    bool held = false;
    for (std::int32_t i = 0; i < params.parameterCount() && !held; i++)
        held = params.parameterAt(i) == parameter;
    // Adding a parameter twice would list it twice in the container, hence the search by address
    // above.
    if (!held) params.addShared(parameter);
    // The page's own notify does the forwarding, so a subclass that overrides it still sees the change.
    ParamAttachment& follower = followed.emplace_back(parameter);
    // The handler captures this page by address, so it must not outlast the page; the destructor
    // clears followed first for that reason.
    follower.follow([this](IParameter& changed) {
        ObjectRef<ISubject> subject = adoptRef(tz::queryInterface<ISubject>(&changed));
        Message message(MutableCString("changed"));
        notify(subject.get(), message);
    });
}

// Takes over the caller's reference, and the returned pointer is only borrowed. Null is passed
// through, so a failed creation needs no test before the call.
UserOptionElement* UserOption::addElement(UserOptionElement* element) {
    if (!element) return nullptr;
    ObjectRef<UserOptionElement> held = adoptRef(element);
    observeElement(*element);
    elements.push_back(std::move(held));
    return element;
}

UserOptionElement* UserOption::getElement(std::int32_t index) const {
    if (index < 0 || index >= countElements()) return nullptr;
    return elements[static_cast<std::size_t>(index)].get();
}

// Reacts only to "changed" from a subject that is a parameter. The signal sent on does not say
// which parameter it was, so observers of the page learn only that something on it moved.
void UserOption::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MutableCString("changed")) return;
    ObjectRef<IParameter> parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (!parameter) return;
    Message changed(MutableCString("changed"));
    signal(changed);
}

// Answers to the one view name kViewName and builds the form that the subclass set with
// setFormName, passing this page along with it. Another name, or a page without a theme, gives
// null.
IView* UserOption::makeView(const char* name, const Variant& /*data*/, const Rect& /*bounds*/) {
    if (!name || MutableCString(name) != MutableCString(kViewName)) return nullptr;
    ObjectRef<ITheme> theme = themeOf(*this);
    if (!theme) return nullptr;
    return theme->createView(formName.str(), static_cast<IScriptable*>(this));
}

// Queries through the face go to the page, so both sides answer for the same interfaces.
tresult UserOption::Face::queryInterface(const UID& iid, void** object) {
    return owner.queryInterface(iid, object);
}
std::int32_t UserOption::Face::retain() { return owner.retain(); }
std::int32_t UserOption::Face::release() { return owner.release(); }
const IString* UserOption::Face::getName() const { return owner.getName().getText(); }
const IString* UserOption::Face::getTitle() const { return owner.getTitle().getText(); }

// ---- UserOptionList ----

DEFINE_CLASS(UserOptionList, Component, "UserOptionList");
CLASS_INITIALIZER(UserOptionList) =
    ClassDescription::Initializer(UserOptionList::typeInfo).classNamespace("Zorv").registerClass();

UserOptionList::UserOptionList(const String& name, const String& title)
    : Component(name.isEmpty() ? String(kDefaultName) : name, title) {}

UserOptionList::UserOptionList(const UserOptionList& other)
    : Component(other), lastSelected(other.lastSelected) {}

UserOptionList::~UserOptionList() = default;

Object* UserOptionList::clone() const { return new UserOptionList(*this); }

tresult UserOptionList::queryInterface(const UID& iid, void** object) {
    if (object && iid == IUserOptionList::iid) {
        retain();
        *object = &face;
        return kResultOk;
    }
    return Component::queryInterface(iid, object);
}

bool UserOptionList::load(const Storage& storage) {
    Variant value;
    if (storage.getAttributes().getAttribute(value, kLastSelectedKey)) {
        String text;
        // A name made only of digits may come back from the store as a number, so numbers are
        // turned into text again. Other types, or a missing key, leave lastSelected as it was, and
        // loading still succeeds.
        if (value.isString() || value.isNumeric()) {
            value.toString(text);
            lastSelected = text;
        }
    }
    return true;
}

bool UserOptionList::save(const Storage& storage) const {
    Attributes::setString(storage.getAttributes(), kLastSelectedKey, lastSelected);
    return true;
}

// On success the list takes over the caller's reference; on false the caller still has to release
// the page.
bool UserOptionList::addOption(UserOption* option) {
    if (!option) return false;
    return addChild(option);
}

std::int32_t UserOptionList::countOptions() const { return countChildren(); }

// Null also for a child that is no UserOption. countOptions counts such children as well, so a
// loop over the options has to test each result.
UserOption* UserOptionList::getOption(std::int32_t index) const {
    if (index < 0 || index >= countChildren()) return nullptr;
    return unknown_cast<UserOption>(getChild(index));
}

tresult UserOptionList::Face::queryInterface(const UID& iid, void** object) {
    return owner.queryInterface(iid, object);
}
std::int32_t UserOptionList::Face::retain() { return owner.retain(); }
std::int32_t UserOptionList::Face::release() { return owner.release(); }
const IString* UserOptionList::Face::getName() const { return owner.getName().getText(); }

const IString* UserOptionList::Face::getTitle() const {
    // A list without a title shows its name, so the dialog does not get an empty label.
    return owner.getTitle().isEmpty() ? owner.getName().getText() : owner.getTitle().getText();
}

IUserOption* UserOptionList::Face::getOption(std::int32_t index) const {
    UserOption* option = owner.getOption(index);
    return option ? option->asUserOption() : nullptr;
}

void UserOptionList::Face::setLastSelected(const IString* name) {
    if (!name) {
        owner.lastSelected.clear();
        return;
    }
    owner.lastSelected = String(const_cast<IString*>(name), false);
}

// ---- UserOptionManager ----

UserOptionManager::UserOptionManager() : mainList(makeRef<UserOptionList>()) {
    mainList->setTitle(optionsTitle.get());
    // The main list goes in first, so it has index 0 and findOption searches it before the others.
    lists.push_back(mainList);
}

UserOptionManager::~UserOptionManager() {
    if (theManager == this) theManager = nullptr;
}

// Gives null until instance() has run and never creates a manager, which suits callers that only
// want to look.
UserOptionManager* UserOptionManager::peekInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return theManager;
}

UserOptionManager& UserOptionManager::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (theManager) return *theManager;
    auto* manager = new UserOptionManager;
    // Published before the settings are loaded, so a nested call to instance() would find this
    // manager instead of making a second one.
    theManager = manager;
    Storage storage(XmlSettings::instance().getAttributes(String(kSettingsSection)));
    manager->mainList->load(storage);
    // The kernel's cleanup takes over the reference.
    Kernel::instance().addToCleanupList(manager);
    return *manager;
}

// Keeps a reference of its own and leaves the caller's untouched, unlike addOption. False means
// null or a list already known, compared by address and not by name.
bool UserOptionManager::addList(UserOptionList* list) {
    TZ_ASSERT_MAIN_THREAD();
    if (!list) return false;
    for (const ObjectRef<UserOptionList>& known : lists)
        if (known.get() == list) return false;
    lists.push_back(ObjectRef<UserOptionList>(list));
    return true;
}

UserOptionList* UserOptionManager::getList(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= countLists()) return nullptr;
    return lists[static_cast<std::size_t>(index)].get();
}

IUserOption* UserOptionManager::findOption(const String& name, IUserOptionList** list) const {
    TZ_ASSERT_MAIN_THREAD();
    // Reset first, so a failed search leaves null here and not an old value. With equal names the
    // first page in list order wins, and both results are borrowed.
    if (list) *list = nullptr;
    for (const ObjectRef<UserOptionList>& candidate : lists) {
        IUserOptionList* face = candidate->asUserOptionList();
        for (std::int32_t index = 0; index < face->countOptions(); ++index) {
            IUserOption* option = face->getOption(index);
            if (!option) continue;
            if (String(const_cast<IString*>(option->getName()), false) == name) {
                if (list) *list = face;
                return option;
            }
        }
    }
    return nullptr;
}

void UserOptionManager::runDialog(IUserOptionList* list, IUserOption* page) {
    TZ_ASSERT_MAIN_THREAD();
    IUserOptionDialog* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kUserOptionDialogClass, IUserOptionDialog::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk ||
        !made)
        return;
    ObjectRef<IUserOptionDialog> dialog = adoptRef(made);

    std::vector<IUserOptionList*> faces;
    // One extra place for a list that was passed in but never registered.
    faces.reserve(lists.size() + 1);
    bool allEmpty = true;
    for (const ObjectRef<UserOptionList>& known : lists) {
        IUserOptionList* face = known->asUserOptionList();
        faces.push_back(face);
        if (face->countOptions() >= 1) allEmpty = false;
    }
    IUserOptionList* current = list ? list : mainList->asUserOptionList();
    auto found = std::find(faces.begin(), faces.end(), current);
    if (found == faces.end()) {
        faces.push_back(current);
        if (current->countOptions() >= 1) allEmpty = false;
        // The earlier end iterator is invalid after push_back, so it is taken anew. With two
        // registered lists, an unregistered one lands at index 2, for this run of the dialog only.
        found = faces.end() - 1;
    }
    if (allEmpty) return;
    const auto index = static_cast<std::int32_t>(found - faces.begin());
    // The dialog receives only the lists and an index, so the wanted page is passed as the list's
    // last selection.
    if (page) current->setLastSelected(page->getName());
    dialog->run(faces.data(), static_cast<std::int32_t>(faces.size()), index);
    Settings::signalAutoSave();
}

void UserOptionManager::saveUserOptionState() {
    TZ_ASSERT_MAIN_THREAD();
    UserOptionManager* manager = theManager;
    if (!manager) return;
    Storage storage(XmlSettings::instance().getAttributes(String(kSettingsSection)));
    // Only the main list's selection is kept; lists added through addList are not saved. It is
    // written before the pages are removed below.
    manager->mainList->save(storage);
    UserOptionList& main = *manager->mainList;
    while (main.countChildren() > 0) {
        auto* child = unknown_cast<ObjectNode>(main.getChild(main.countChildren() - 1));
        // Leaving the loop is essential here: a child that stays in the list would keep the count
        // above zero, and the loop would never end.
        if (!child || !main.removeChild(child)) break;
        child->release(); // removeChild hands the list's count over
    }
}

} // namespace tz
