// DAWDemoComponent: a simulated host served inside the program (or by the stand-alone demo host), so that
// every view can be tried without a workstation: the host model filled with demo values, a running
// position, moving meters and the song's markers, sections and lyrics.
#pragma once

#include "framework/application/parameters/ParamRamp.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/server/ServerRootComponent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class MediaTimeContext;
struct TimeEntry;

class DAWDemoComponent final : public ServerRootComponent {
    DECLARE_CLASS(DAWDemoComponent, ServerRootComponent)
public:
    static constexpr std::int32_t kChannelCount = 16;
    /** The service the demo announces: name "/" version, as a host of the newest level. */
    static constexpr const char* kServiceName = "Tessaro/8.0.0.0 (Demo Mode)";
    static constexpr const char* kServiceCategory = "DAW";
    static constexpr const char* kLyricsResource = "demolyrics.txt";
    static constexpr std::int64_t kIdlePeriod = 50;
    /** Seconds between two lyric lines. */
    static constexpr double kLyricsSpacing = 4.0;
    /** The first meter pass comes this long after construction. */
    static constexpr std::int64_t kFirstMeterDelay = 100;
    /** The ramp records' mode word (their user data) that asks for levels in decibels. */
    static constexpr std::int32_t kDecibelMode = 1;

    /** Tags of the host model's parameters the demo drives. */
    enum TransportTag : std::int32_t {
        kStart = 0,
        kStop = 1,
        kRecord = 2,
        kReturnToZero = 3,
        kFastForward = 4,
        kRewind = 5
    };
    /** Seconds of the song that FF or Rewind moves the position per second they are held. */
    static constexpr double kWindSpeed = 8.0;
    static constexpr std::int32_t kLevelTag = 13;

    /** The random numbers of the meters (rand()'s range); a test injects a seeded one. */
    using RandomSource = std::function<std::int32_t()>;

    /** Builds "Corvane" from the host model (loading "resource:///corvane.xml" when no loaded model has
        it) and sets the demo values; not serving yet. isBuilt tells whether the build succeeded. */
    DAWDemoComponent();
    /** Asks for a tree built only when the first client subscribes (the program's demo host: its tree holds
        some 25 MB that a user who never opens the demo would pay for). */
    enum DeferredBuild { kBuildOnFirstSubscription };
    explicit DAWDemoComponent(DeferredBuild);
    /** The tree, the position (sharing the time context), the meter records and the play state. */
    DAWDemoComponent(const DAWDemoComponent& other);
    DAWDemoComponent& operator=(const DAWDemoComponent&) = delete;
    ~DAWDemoComponent() override;

    Object* clone() const override;
    /** Its children and parameters are found as ServerRootComponent finds them, and the class is final:
        a peer path through the host's root keeps its answer. */
    bool hasPlainLookups() const override { return true; }

    bool isBuilt() const { return built; }
    /** Whether the tree still waits for the first subscription. */
    bool isBuildDeferred() const { return buildDeferred; }
    /** Builds a deferred tree now (initialising it when the demo was initialised); nothing otherwise. */
    void buildNow();

    // IComponentLifecycle
    /** Publishes the parameters, starts serving (service record above) and, when that worked, the idle
        task every 50 ms. Answers 0 either way. */
    tresult initialize(IUnknown* context) override;
    /** Stops the idle task and the server, then terminates the children. */
    tresult terminate() override;

    /** The transport's start, stop, record, return to zero, FF and Rewind; one selected component among
        siblings. */
    bool paramChanged(IParameter* parameter) override;
    /** The clients' time-outs (the plain nodes of the tree have no idle work), then the meters; with
        clients, one 'MB' each and, while winding or playing, the position. */
    void onIdle() override;

    // ServerConnection
    /** Locates (subkind 0) and 'FCUp' records move the position (entries of its format); anything else
        changes nothing. */
    void onPacketTC(const void* packet, std::size_t length) override;
    /** The demo plays nothing: it keeps the last notes' records, for the self-test to see. */
    void onPacketMI(const void* packet, std::size_t length) override;
    /** The last note-on and note-off records received, oldest first, as "NO 60" or "NF 60" (at most
        kKeptNotes). */
    const std::vector<std::string>& getReceivedNotes() const { return receivedNotes; }
    static constexpr std::size_t kKeptNotes = 32;
    /** "Synchronize" and then, to a single client, the start position and the marker, section and lyric
        lists, each followed by afterSend. */
    void sendSynchronize(ServerClient* client) override;
    /** Builds a deferred tree first: the subscriber is synchronised with the whole demo. */
    bool acceptSubscription(ServerClient& client) override;

    /** Starts or stops playing from the current position. */
    void setPlaying(bool on);
    bool isPlaying() const { return playing; }
    /** The position as one 'TC' record (seconds and bars) to every client. */
    void sendTimeContext();

    const MediaTime& getPosition() const { return position; }
    std::int64_t getNextMeterTime() const { return nextMeterTime; }
    std::int64_t getPlayOffset() const { return playOffset; }
    /** 1 while FF is held, -1 while Rewind is, 0 otherwise (or while both are). */
    std::int32_t getWinding() const { return winding; }
    /** The meter record of channel index (0 to 15). */
    ParamRamp& getMeter(std::int32_t index) { return meters[static_cast<std::size_t>(index)]; }
    void setRandomSource(RandomSource source);

    /** The meter target handling of one record: a new level (a control position) at now. */
    static void applyMeterTarget(ParamRamp& ramp, double level, std::int64_t now);

    /** The lines of a lyrics text: ended by LF, CR or CR LF; blanks and tabs at their start dropped; empty
        ones skipped. */
    static std::vector<std::string> splitLyricLines(std::string_view text);
    /** The lyric entries of a text: one 'Lyrc' entry per line, 4 s apart from 0 s, names cut to 63 bytes on
        a character boundary. */
    static std::vector<TimeEntry> makeLyricEntries(std::string_view text);
    /** The marker and arranger lists the demo sends. */
    static std::vector<TimeEntry> makeMarkers();
    static std::vector<TimeEntry> makeArrangerSections();

private:
    std::vector<std::string> receivedNotes;
    ObjectRef<MediaTimeContext> timeContext;
    MediaTime position;
    std::int64_t nextMeterTime = 0;
    std::int64_t playOffset = 0;
    std::int64_t windTime = 0; // when winding last moved the position
    std::int32_t winding = 0;
    bool playing = false;
    std::array<ParamRamp, kChannelCount> meters;
    RandomSource random;
    bool built = false;
    bool buildDeferred = false;
    bool initialized = false; // initialize ran (and terminate did not since): a deferred tree is initialised

    Component* transport() const;
    double positionSeconds() const;
    void setPositionSeconds(double seconds);
    /** Moves the position by the wind from windTime to at (not before 0 s); playing goes on from there. */
    void windTo(std::int64_t at);
    void build() TZ_REQUIRES(theMainThread);
    void setDemoValues();
    void bindMeters();
    void sendEventList(std::uint32_t listKind, const std::vector<TimeEntry>& entries, std::int32_t clientId)
        TZ_REQUIRES(theMainThread);
    void sendMeters() TZ_REQUIRES(theMainThread);
    /** A new level for channel index at now (rand() and the two waves). */
    float nextLevel(std::int32_t index, std::int64_t now);
};

} // namespace tz
