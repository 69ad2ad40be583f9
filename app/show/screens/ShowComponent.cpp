/*
 * Moves a workspace between two perspectives and keeps a parameter in step with the one selected.
 * A changed parameter arrives in paramChanged, the "Back" command in onBack and a new document
 * kind in notify, and all three act through setPerformanceMode. initialize starts observing the
 * document's type; terminate and the destructor stop it.
 */
#include "app/show/screens/ShowComponent.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowComponent, Component, "ShowComponent");

namespace {

// Both declareCommands and interpretCommand read this table. A row with another category also
// needs that category accepted in checkCommandCategory.
const CommandRow<ShowComponent> kCommands[] = {
    {"Navigation", "Back", &ShowComponent::onBack},
};

} // namespace

ShowComponent::ShowComponent() : Component(String("Show")) {
    TZ_ASSERT_MAIN_THREAD();
    getParams().addParam(kPerformanceMode, kPerformanceModeTag);
}

// Covers a component that was never terminated; after terminate the reference is already null and
// this does nothing.
ShowComponent::~ShowComponent() { releaseDocumentType(); }

void ShowComponent::declareCommands() {
    static const bool declared = [] {
        for (const CommandRow<ShowComponent>& row : kCommands)
            CommandDefinitionList::instance().add({row.category, row.name, "", 0});
        return true;
    }();
    (void)declared;
}

IParameter* ShowComponent::getPerformanceMode() const { return findParameterByTag(kPerformanceModeTag); }

void ShowComponent::releaseDocumentType() {
    // The reference is weak, so a type that has gone in the meantime needs no removal.
    if (IParameter* type = documentType.get()) tz::removeObserver(type, this);
    documentType = nullptr;
}

tresult ShowComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    // A second initialize would otherwise leave this component observing the former type as well.
    releaseDocumentType();
    if (Component* document = lookupComponent(String("../document")))
        if (IParameter* type = document->findParameter("type")) {
            documentType = type;
            tz::addObserver(type, this);
        }
    return Component::initialize(context);
}

tresult ShowComponent::terminate() {
    releaseDocumentType();
    return Component::terminate();
}

void ShowComponent::setPerformanceMode(bool on) {
    TZ_ASSERT_MAIN_THREAD();
    IWorkspace* workspace = ZorvGetWorkspaceManager().findWorkspace(kWorkspace);
    if (!workspace) return;
    const char* current = workspace->getCurrentPerspective();
    // A workspace without a current perspective counts as not in performance, so switching off
    // then does nothing.
    const bool inPerformance = current && std::strcmp(current, kPerformancePerspective) == 0;
    if (on == inPerformance) return;
    workspace->selectPerspective(on ? kPerformancePerspective : kOrdinaryPerspective);
    // The views hear of it; paramChanged must not, or it would select again.
    if (IParameter* mode = getPerformanceMode()) mode->setValue(Variant(on ? 1 : 0), false);
}

bool ShowComponent::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kPerformanceModeTag) return false;
    setPerformanceMode(parameter->getValue().asInt() != 0);
    return true;
}

void ShowComponent::notify(ISubject* subject, IMessage& message) {
    IParameter* type = documentType.get();
    if (!type || !isSameObject(subject, type)) return Component::notify(subject, message);
    String kind;
    type->getValue().toString(kind);
    if (kind != kShowDocument) {
        setPerformanceMode(false);
        return;
    }
    IParameter* mode = getPerformanceMode();
    if (mode && mode->getValue().asInt() != 0) {
        // setPerformanceMode returns early when the perspective already matches, so a plain "on"
        // would do nothing here. Going through the ordinary perspective forces a fresh selection.
        setPerformanceMode(false);
        setPerformanceMode(true);
    }
    IWindowManager& windows = ZorvGetWindowManager();
    if (windows.isWindowOpen(kLyricsWindow)) windows.openWindow(kMixerWindow);
}

bool ShowComponent::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), "Navigation") == 0) return true;
    return Component::checkCommandCategory(command);
}

bool ShowComponent::interpretCommand(const CommandRequest& command) {
    if (interpretCommandRows(*this, kCommands, command)) return true;
    return Component::interpretCommand(command);
}

bool ShowComponent::onBack(const CommandRequest& command) {
    IParameter* mode = getPerformanceMode();
    if (!mode || mode->getValue().asInt() == 0) return false;
    // A check only asks whether "Back" is available, so it must answer before anything is
    // switched.
    if (command.checkOnly) return true;
    setPerformanceMode(false);
    return true;
}

} // namespace tz
