// Helpers the client tests share: delivering packets with the signals they post, the menus a parameter's
// observers are given, a panel that writes down its events, the transport's error reports kept for the
// test to hand on, and parameter values as the cases compare them.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/base/UID.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** Delivers the packets sent and then the signals they posted. */
inline void deliverPacketsAndSignals() {
    deliverPackets();
    ZorvGetSignalHandler().pump();
}

/** The identifier of a class id text; a failure when it does not read. */
inline UID uidOf(const char* text) {
    UID uid;
    EXPECT_TRUE(uid.fromCString(text)) << text;
    return uid;
}

/** Keeps the menus a parameter's observers are given ("updateMenu"). */
class MenuObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == "updateMenu") menus.push_back(objectFace<IMenu>(message.getArg(0)));
    }
    std::vector<ObjectRef<IMenu>> menus;
};

/** A panel that writes down the messages it handles and the states it takes, in order. */
class EventRecordingPanel : public ControlPanel {
public:
    void onSynchronize(MessageAttributes& message) override {
        events.emplace_back("Synchronize");
        ControlPanel::onSynchronize(message);
    }
    void onSubscriptionReply(MessageAttributes& message) override {
        events.emplace_back("SubscriptionReply");
        ControlPanel::onSubscriptionReply(message);
    }
    void onSubscriptionLost(MessageAttributes* message) override {
        events.emplace_back(message ? "SubscriptionLost" : "link lost");
        ControlPanel::onSubscriptionLost(message);
    }
    void setSyncState(std::int32_t state) override {
        if (state != getSyncState()) events.push_back("state " + std::to_string(state));
        ControlPanel::setSyncState(state);
    }
    std::int32_t count(const std::string& event) const {
        std::int32_t found = 0;
        for (const std::string& kept : events)
            if (kept == event) ++found;
        return found;
    }
    std::vector<std::string> events;
};

/** The transport's error reports (from any thread), kept until the test hands them on as a control-panel
    item would. */
class ErrorLog : public ITrunnelErrorHandler {
public:
    struct Report {
        std::int32_t code;
        std::uint16_t port;
    };
    void reportError(const TrunnelErrorRecord* record) override {
        {
            const MutexLock lock(mutex);
            reports.push_back({record->code, record->port});
        }
        arrived.notifyAll();
    }
    std::vector<Report> take() {
        const MutexLock lock(mutex);
        return std::exchange(reports, {});
    }
    /** Waits until a report is kept (a link's end is seen on the transport thread whenever it comes); the
        bound is a safety net. */
    void waitForAny() {
        MutexLock lock(mutex);
        arrived.waitFor(lock, std::chrono::seconds(20),
                        [&]() TZ_REQUIRES(mutex) { return !reports.empty(); });
    }

private:
    Mutex mutex;
    ConditionVariable arrived;
    std::vector<Report> reports TZ_GUARDED_BY(mutex);
};

/** A number rounded to four decimals, as short text. */
inline std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", std::round(value * 10000) / 10000);
    return text;
}

/** A colour word as eight hex digits. */
inline std::string hexColor(std::uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", color);
    return text;
}

/** A colour parameter's colour and, when it holds one, its palette: "c=FF336699 palette=FF000000,FF336699".
 */
inline std::string colorText(IParameter& parameter) {
    std::string text = "c=" + hexColor(packetColorOf(parameter));
    const auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&parameter));
    const auto palette = adoptRef(tz::queryInterface<IColorPalette>(holder ? holder->getPalette() : nullptr));
    if (!palette) return text;
    text += " palette=";
    for (std::int32_t i = 0; i < palette->countColors(); ++i) {
        std::uint32_t entry = 0;
        palette->getColorAt(entry, i);
        text += (i ? "," : "") + hexColor(entry);
    }
    return text;
}

} // namespace tz::test
