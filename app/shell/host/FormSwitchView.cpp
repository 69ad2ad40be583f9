/*
 * Keeps a view filled with one child built from a theme form and swaps that child when the
 * chooser's answer changes. update() does the work: it asks the chooser, compares the answer with
 * what is shown and goes through clear() before it adds anything new. It runs when the view is
 * attached and again after a change of the watched parameter, which notify() turns into a message
 * posted to the control itself. onSize() then keeps the child as large as the view.
 */
#include "app/shell/host/FormSwitchView.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"

#include <utility>

namespace tz {
namespace {

// Sent by notify() to its own object, so that the switch runs outside the parameter's change call.
constexpr char kSwitchMessage[] = "switchForm";

} // namespace

FormSwitchView::FormSwitchView(IParameter* watchedParam, Chooser choose, bool hide)
    : watched(watchedParam), chooser(std::move(choose)), hideWhenEmpty(hide) {
    // The reference in watched keeps the parameter alive until the destructor has taken this
    // observer off again.
    if (watched) tz::addObserver(watched.get(), static_cast<IObserver*>(this));
    if (hideWhenEmpty)
        if (IView* view = getView()) view->setVisible(false);
}

FormSwitchView::~FormSwitchView() {
    if (watched) tz::removeObserver(watched.get(), static_cast<IObserver*>(this));
}

FormSwitchView* FormSwitchView::fromView(IView* view) {
    // A view without a controller host, or with a controller of another class, gives null here.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? dynamic_cast<FormSwitchView*>(unknown_cast<UserControl>(host->getController())) : nullptr;
}

void FormSwitchView::clear() {
    if (IView* view = getView(); view && shown) view->removeChild(shown.get());
    shown.reset();
    shownForm.clear();
    shownController = nullptr;
}

void FormSwitchView::update() {
    IView* view = getView();
    if (!view) return;
    Choice choice = chooser ? chooser() : Choice();
    ITheme* theme = View::getTheme(view);
    // The child is rebuilt when the form or the controller differs, or when nothing is shown; the
    // same choice again keeps the child and its state.
    if (choice.form.empty() || !theme) {
        clear();
    } else if (choice.form != shownForm || choice.controller.get() != shownController || !shown) {
        clear();
        // A form the theme lacks shows nothing rather than a stale page.
        ObjectRef<IView> made = adoptRef(theme->createView(choice.form.c_str(), choice.controller.get()));
        if (made) {
            // Announced: views that follow the page (a mixer's strips) fit themselves to its size.
            const Rect size = view->getSize();
            made->setSize(Rect(0, 0, size.width(), size.height()), kSizeAnnounce);
            // The choice is recorded after the child is in the view, so a form that could not be
            // made or added is tried again by the next update().
            if (view->addChild(made.get())) {
                shown = made;
                shownForm = choice.form;
                shownController = choice.controller.get();
            }
        }
    }
    if (hideWhenEmpty) view->setVisible(shown != nullptr);
    view->invalidate(Rect(0, 0, view->getSize().width(), view->getSize().height()));
}

void FormSwitchView::onAttached(IUnknown* object) {
    update();
    UserControl::onAttached(object);
}

void FormSwitchView::onSize(const ViewEvent& event) {
    if (shown) shown->setSize(Rect(0, 0, event.rect.width(), event.rect.height()), kSizeAnnounce);
    UserControl::onSize(event);
}

void FormSwitchView::draw(const ViewEvent& event) {
    IView* view = getView();
    IVisualStyle* style = getVisualStyle();
    if (event.port && view && style && shown) {
        const Rect size = view->getSize();
        event.port->fillRect(RectF(0, 0, static_cast<float>(size.width()), static_cast<float>(size.height())),
                             Brush(style->getColor("backcolor", Color(44, 47, 53))));
    }
    UserControl::draw(event);
}

void FormSwitchView::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == kSwitchMessage) {
        update();
        return;
    }
    if (watched && message.getID() == MessageID::kChanged && isSameObject(subject, watched.get())) {
        // detach() gives up the local reference, so the message outlives this call. Two changes
        // before delivery post two messages; if the choice is the same, the second rebuilds
        // nothing.
        makeRef<Message>(kSwitchMessage).detach()->post(this, 0);
        return;
    }
    UserControl::notify(subject, message);
}

} // namespace tz
