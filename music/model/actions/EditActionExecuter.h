// The executer a time context hands out for edits of its maps: an ActionExecuter on the owner's journal
// that also keeps the context the edits convert their times with.
#pragma once

#include "framework/application/actions/ActionExecuter.h"
#include "music/model/time/IEditActionExecuter.h"
#include "music/model/time/IMediaTimeContext.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class EditActionExecuter : public Implements<ActionExecuter, IEditActionExecuter> {
    DECLARE_CLASS(EditActionExecuter, ActionExecuter)
public:
    EditActionExecuter() = default;
    /** Same flags, provider and context (both retained). */
    EditActionExecuter(const EditActionExecuter& other) = default;

    Object* clone() const override { return new EditActionExecuter(*this); }

    // IEditActionExecuter
    bool setTarget(IUnknown* target) override;
    IMediaTimeContext* getTimeContext() const override { return timeContext.get(); }
    void setTimeContext(IMediaTimeContext* context) override { timeContext.assign(context); }

private:
    ObjectRef<IMediaTimeContext> timeContext;
};

/** Lists the executer under its class identifier, so that time contexts can make it. Start-up calls it
    once; main thread. */
void registerEditActionExecuterClass();

} // namespace tz
