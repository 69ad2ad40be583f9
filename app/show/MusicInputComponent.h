// MusicInputComponent "musicInput": the on-screen keyboard with its pitch-bend and modulation wheels and the
// sixteen drum pads; notes, bend and modulation go to the host as 'MI' packets on the client connection.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "music/views/pitch/NoteInput.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/core/ZadavuComponent.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tz {

class ClientRootComponent;
class MusicInputComponent;
class PitchScale;

/** The 28-byte music-input record: code 'MI', size 28, the two ids, the sub-code, the note (low seven bits)
    and a float. */
struct MusicInputPacket {
    static constexpr std::int32_t kSize = 28;
    static constexpr std::int32_t kCode = 0x4D49;
    static constexpr std::uint32_t kNoteOn = 0x4E4F;     // 'NO'
    static constexpr std::uint32_t kNoteOff = 0x4E46;    // 'NF'
    static constexpr std::uint32_t kPitchBend = 0x5042;  // 'PB'
    static constexpr std::uint32_t kModulation = 0x4D57; // 'MW'

    std::int32_t id1 = 0;
    std::int32_t id2 = 0;
    std::uint32_t subcode = 0;
    std::uint8_t note = 0;
    float value = 0;

    std::vector<std::uint8_t> write() const;
    /** False unless 28 bytes with size word 28 and code 'MI'. */
    static bool read(const void* data, std::size_t length, MusicInputPacket& out);
};

/** The music-input object: key states of the notes this client sounds, and the sending of notes. */
class MusicInput : public Implements<Object, INoteInput> {
public:
    static constexpr float kKeyboardVelocity = 0.8f;

    /** owner: the component that finds the connection, held weakly (it owns this object, which a keyboard
        view may keep longer). */
    explicit MusicInput(MusicInputComponent& owner);

    void noteOn(std::int32_t pitch, std::int32_t source, float velocity) override;
    void noteOff(std::int32_t pitch, std::int32_t source) override;
    const std::uint8_t* getKeyStates() const override { return keyStates.data(); }
    float getDefaultVelocity() const override { return kKeyboardVelocity; }

    /** Sends one record through the client root; false without one. */
    bool send(std::uint32_t subcode, std::int32_t note, float value);

private:
    WeakRef<MusicInputComponent> owner;
    std::array<std::uint8_t, 128> keyStates{};
};

class MusicInputComponent : public ZadavuComponent {
public:
    static constexpr std::int32_t kVelocityTag = 100;
    static constexpr std::int32_t kPitchBendTag = 101;
    static constexpr std::int32_t kModulationTag = 102;
    static constexpr std::int32_t kFirstPadTag = 103;
    static constexpr std::int32_t kLastPadTag = 118;
    static constexpr std::int32_t kPadNoteOffset = 68;
    /** The key strip's view options: every change redraws the whole strip. */
    static constexpr std::uint32_t kKeyboardViewOptions = 16;

    /** Main thread. */
    MusicInputComponent();
    MusicInputComponent(const MusicInputComponent&) = delete;
    MusicInputComponent& operator=(const MusicInputComponent&) = delete;
    ~MusicInputComponent() override;

    MusicInput& getInput() const { return *input; }
    PitchScale& getKeyboard() const { return *keyboard; }
    float getVelocity() const { return velocity; }
    /** The client root this component hangs under, or null. */
    ClientRootComponent* findClientRoot() const;

    /** "velocity" keeps the pad velocity; "pitchbend" and "modulation" send 'PB' and 'MW'. True. */
    bool paramChanged(IParameter* parameter) override;
    /** Pads (tags 103 to 118 only) play note tag - 68 while edited; the pitch-bend wheel springs back to its
        centre when let go. */
    void paramEditing(IParameter* parameter, bool begin) override;
    /** "KeyboardView": the key strip over the keyboard model; "KeyboardDisplay": its note labels; null for
        other names. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** The notes sounding are drawn pressed on the keyboard model. */
    void onIdle() override;

private:
    ObjectRef<MusicInput> input;
    ObjectRef<PitchScale> keyboard;
    float velocity = 0.75f;
};

} // namespace tz
