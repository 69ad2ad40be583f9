// ZadavuDialogComponent "dialog": the host's progress and dialog as local parameters the views show, and
// the user's answer sent back to the host as "ConfirmDialog".
#pragma once

#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class ZadavuDialogComponent : public Component {
    DECLARE_CLASS(ZadavuDialogComponent, Component)
public:
    enum Tag : std::int32_t {
        kProgressActiveTag = 100,
        kDialogActiveTag = 101,
        kDialogTitleTag = 102,
        kDialogTextTag = 103,
        kFirstButtonTitleTag = 104,
        kSecondButtonTitleTag = 105,
        kThirdButtonTitleTag = 106,
        kFirstButtonPushTag = 107,
        kSecondButtonPushTag = 108,
        kThirdButtonPushTag = 109,
    };
    static constexpr const char* kConfirmDialog = "ConfirmDialog";
    static constexpr const char* kDialogResult = "dialogResult";
    static constexpr const char* kCommandCategory = "commandCategory";
    static constexpr const char* kCommandName = "commandName";

    /** Named "dialog"; the ten parameters; no buttons, no dialog. Main thread. */
    ZadavuDialogComponent();
    ZadavuDialogComponent(const ZadavuDialogComponent&) = delete;
    ZadavuDialogComponent& operator=(const ZadavuDialogComponent&) = delete;
    ~ZadavuDialogComponent() override;

    /** "hasSecondButton", "hasThirdButton"; else Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** A push (tags 107 to 109) sends "ConfirmDialog" with "dialogResult" tag - 107 through the client root
        above, when there is one. True. */
    bool paramChanged(IParameter* parameter) override;
    /** Only while a host dialog is up (isDialogShown): every category. Otherwise Component's, so the
        commands of the components after it are not taken here. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** While a host dialog is up: a command that is executed (not only checked) goes to the host as
        "ConfirmDialog" with "commandCategory" and "commandName"; answered true, also for a check. Otherwise
        Component's. */
    bool interpretCommand(const CommandRequest& command) override;

    // ---- state set by the host's messages ----
    bool hasSecondButton() const { return secondButton; }
    bool hasThirdButton() const { return thirdButton; }
    void setButtons(bool second, bool third) {
        secondButton = second;
        thirdButton = third;
    }
    /** A dialog with a view of its own is open (the views do not show the mirror then). */
    void setViewDialogOpen(bool state) { viewDialogOpen = state; }
    bool isViewDialogOpen() const { return viewDialogOpen; }
    /** "dialogActive" is on, or a dialog with its own view is open. */
    bool isDialogShown() const;
    void setValue(std::int32_t tag, const Variant& value);
    void setText(std::int32_t tag, const String& text);

private:
    bool secondButton = false;
    bool thirdButton = false;
    bool viewDialogOpen = false;

    bool send(const char* key, const Variant& value, const char* secondKey = nullptr,
              const Variant* secondValue = nullptr);
};

} // namespace tz
