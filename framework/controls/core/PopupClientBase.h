// The client face a popup selector asks for each event whether its popup closes, and PopupClientBase, the
// shared client of the system's own popups: closing on a press, a release, some gestures and some keys.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/views/Events.h"

#include <cstdint>

namespace tz {

/** What the popup selector calls; its three counting operations are those of the object the client is a
    part of. The event operations answer an Answer. */
class IPopupSelectorClient : public IUnknown {
public:
    static constexpr UID iid{0x9B608C73, 0xA913, 0x4599, 0xB5, 0x6F, 0xEA, 0xCB, 0xB4, 0xD2, 0xA3, 0xED};

    enum Answer : std::int32_t {
        kPass = -1,    // the event goes on and the popup stays
        kCancel = 0,   // the popup ends without a choice (the closing key)
        kAccept = 1,   // the popup ends with its current state
        kHandled = -2, // the client took the event: it goes no further and the popup stays
    };

    /** 1. The popup's content: a new reference the selector takes over, or null (nothing is shown). */
    virtual IUnknown* getPopupObject() = 0;
    /** 2. The popup is open. */
    virtual void popupOpened() = 0;
    /** 3.-7. One event that reached the popup. Presses and releases are class-2 records (mouse or touch)
        in the popup's coordinates; a release comes with the view that took its press (or null).
        onGesture gets a press (class 2) or a gesture (class 4) with the popup's view and the view under
        the event. */
    virtual std::int32_t onPress(const MouseEvent& event) = 0;
    virtual std::int32_t onRelease(const MouseEvent& event, IUnknown* target) = 0;
    virtual std::int32_t onKey(const KeyEvent& event) = 0;
    /** A wheel over the popup (class 3, in the popup's coordinates); other classes may follow. */
    virtual std::int32_t onOtherEvent(const GUIEvent& event) = 0;
    virtual std::int32_t onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) = 0;
    /** 8. The popup has closed with a result code (1: accepted). */
    virtual void popupClosed(std::int32_t result) = 0;
    /** 9. The word the client keeps after its flags. */
    virtual std::int32_t getSecondWord() const = 0;
    /** 10., 11., 13. Further questions of the selector; the base answers no (false, null). */
    virtual bool getFurtherAnswer10() = 0;
    virtual IUnknown* getFurtherObject11() = 0;
    /** 12. A word the selector hands over; the client keeps it for its subclass. */
    virtual void setContext(void* context) = 0;
    virtual bool getFurtherAnswer13() = 0;
    /** 14. Whether the popup's current state is a valid choice. */
    virtual bool acceptsCurrent(const GUIEvent& event) = 0;

protected:
    ~IPopupSelectorClient() = default;
};

/** The client part of a popup's owner (a component): the owner lists it among its faces
    (Implements<Component, PopupClientBase>), so the owner answers IPopupSelectorClient with it and counts
    its references. Subclasses set the flags when they open their popup and override single answers. */
class PopupClientBase : public IPopupSelectorClient {
public:
    enum Flags : std::uint32_t {
        kCloseOnPress = 1 << 0,   // a press closes; so does a tap gesture ending
        kCloseOnRelease = 1 << 1, // a release closes
        // With kCloseOnRelease, a press that does not close makes the next release ignored; also lets a
        // press inside the popup's view close (onGesture) and a cancelled tap close.
        kPressTest = 1 << 2,
        kCloseOnSwipe = 1 << 3,   // a swipe starting or moving closes, unless the target scrolls
        kReleaseIgnored = 1 << 4, // internal: set by a press until the next popupOpened
        kPublicFlags = 0x0F,
    };

    std::uint32_t getFlags() const { return flags; }
    /** Sets the flags of bits 0-3; the internal bit stays as the base set it. */
    void setFlags(std::uint32_t newFlags) { flags = (newFlags & kPublicFlags) | (flags & kReleaseIgnored); }
    /** Sets or clears the bits of mask among bits 0-3. */
    void setFlag(std::uint32_t mask, bool state) {
        mask &= kPublicFlags;
        flags = state ? (flags | mask) : (flags & ~mask);
    }
    void setSecondWord(std::int32_t word) { secondWord = word; }
    void* getContext() const { return context; }

    IUnknown* getPopupObject() override { return nullptr; }
    /** Clears the internal bit: releases count again. */
    void popupOpened() override { flags &= ~static_cast<std::uint32_t>(kReleaseIgnored); }
    std::int32_t onPress(const MouseEvent& event) override;
    /** Ignores the target; subclasses may ask where the release lies in it. */
    std::int32_t onRelease(const MouseEvent& event, IUnknown* target) override;
    /** Return and Enter accept (when acceptsCurrent agrees), Escape cancels, other keys pass. */
    std::int32_t onKey(const KeyEvent& event) override;
    std::int32_t onOtherEvent(const GUIEvent& /*event*/) override { return kPass; }
    std::int32_t onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) override;
    void popupClosed(std::int32_t /*result*/) override {}
    std::int32_t getSecondWord() const override { return secondWord; }
    bool getFurtherAnswer10() override { return false; }
    IUnknown* getFurtherObject11() override { return nullptr; }
    void setContext(void* newContext) override { context = newContext; }
    bool getFurtherAnswer13() override { return false; }
    bool acceptsCurrent(const GUIEvent& /*event*/) override { return true; }

protected:
    PopupClientBase() = default;
    explicit PopupClientBase(std::uint32_t initialFlags) : flags(initialFlags & kPublicFlags) {}
    ~PopupClientBase() = default;

private:
    std::uint32_t flags = 0;
    std::int32_t secondWord = 0;
    void* context = nullptr; // the selector's word, not owned
};

} // namespace tz
