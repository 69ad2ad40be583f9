// The headless back end with a user at its screen: what its windows show counts as seen.
#pragma once

#include "platform/gui/views/GUIBackend.h"

namespace tz::test {

/** Headless windows that a user is taken to see. A modal run on it would wait for input that never comes:
    only for cases where none runs. */
class UserBackend final : public HeadlessBackend {
public:
    bool hasUser() const override { return true; }
};

} // namespace tz::test
