/*
 * Turns key, pad and wheel actions into 28-byte records and hands them to the client root above
 * the component. Notes from the keyboard model and from the pads go the same way: MusicInput marks
 * the note in its key states, then sends the record. The mark stays even when no root is found,
 * and onIdle later copies the states into the keyboard model, so the pressed look follows the
 * states and not the connection. A velocity change sends nothing; it is kept for the next pad
 * pressed.
 */
#include "app/show/MusicInputComponent.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScaleView.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientRootComponent.h"

#include <cstdio>
#include <cstring>

namespace tz {

namespace {

// The lowest byte goes first whatever the machine's byte order: 0x4D49 is stored as 49 4D 00 00.
void writeLE(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t readLE(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

} // namespace

// ---- MusicInputPacket ------------------------------------------------------------------------------------

std::vector<std::uint8_t> MusicInputPacket::write() const {
    // The zero fill gives bytes 21 to 23, between the note and the float, a fixed value, as no
    // field writes them.
    std::vector<std::uint8_t> out(kSize, 0);
    writeLE(out.data(), kCode);
    writeLE(out.data() + 4, kSize);
    writeLE(out.data() + 8, static_cast<std::uint32_t>(id1));
    writeLE(out.data() + 12, static_cast<std::uint32_t>(id2));
    writeLE(out.data() + 16, subcode);
    out[20] = static_cast<std::uint8_t>(note & 0x7F);
    // The float travels as its bit pattern, so it gets the same byte order as the integers: 0.5 is
    // 0x3F000000 and is written 00 00 00 3F. Copying the bytes avoids reading a float through an
    // integer pointer.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    writeLE(out.data() + 24, bits);
    return out;
}

bool MusicInputPacket::read(const void* data, std::size_t length, MusicInputPacket& out) {
    // A longer buffer is accepted and only its first 28 bytes are read. Each check comes before
    // the first store, so out keeps its old contents when the answer is false.
    if (!data || length < static_cast<std::size_t>(kSize)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (readLE(bytes) != static_cast<std::uint32_t>(kCode) ||
        readLE(bytes + 4) != static_cast<std::uint32_t>(kSize))
        return false;
    out.id1 = static_cast<std::int32_t>(readLE(bytes + 8));
    out.id2 = static_cast<std::int32_t>(readLE(bytes + 12));
    out.subcode = readLE(bytes + 16);
    out.note = bytes[20];
    const std::uint32_t bits = readLE(bytes + 24);
    std::memcpy(&out.value, &bits, sizeof out.value);
    return true;
}

// ---- MusicInput ------------------------------------------------------------------------------------------

MusicInput::MusicInput(MusicInputComponent& component) : owner(&component) {}

void MusicInput::noteOn(std::int32_t pitch, std::int32_t, float noteVelocity) {
    // The mask keeps the index inside the 128 key states for any pitch: 130 becomes 2, and -1
    // becomes 127.
    const std::int32_t note = pitch & 0x7F;
    keyStates[static_cast<std::size_t>(note)] = 1;
    send(MusicInputPacket::kNoteOn, note, noteVelocity);
}

void MusicInput::noteOff(std::int32_t pitch, std::int32_t) {
    const std::int32_t note = pitch & 0x7F;
    // A note has one flag and no count, so the first release clears it even if a key and a pad
    // both hold it.
    keyStates[static_cast<std::size_t>(note)] = 0;
    send(MusicInputPacket::kNoteOff, note, 0);
}

bool MusicInput::send(std::uint32_t subcode, std::int32_t note, float value) {
    // Both steps can come up empty: the component may be gone while a view still keeps this input,
    // or it may hang under no client root. The record is then dropped, not queued.
    MusicInputComponent* component = owner.get();
    ClientRootComponent* root = component ? component->findClientRoot() : nullptr;
    if (!root) return false;
    MusicInputPacket packet;
    packet.subcode = subcode;
    packet.note = static_cast<std::uint8_t>(note & 0x7F);
    packet.value = value;
    std::vector<std::uint8_t> bytes = packet.write();
    // The connection writes its own ids into the header.
    return root->sendPacket(bytes.data());
}

// ---- MusicInputComponent ---------------------------------------------------------------------------------

MusicInputComponent::MusicInputComponent() : ZadavuComponent(String("musicInput")) {
    TZ_ASSERT_MAIN_THREAD();
    // The input has to exist before the keyboard model, which is given its pointer on the next
    // line.
    input = makeRef<MusicInput>(*this);
    keyboard = makeRef<PitchScale>(1, input.get());
    keyboard->setZoom(1.0 / 30.0);
    ParamContainer& params = getParams();
    params.addShared(keyboard->getScrollParam());
    // A double tap sets a control back to its parameter's default: each starts where it resets to.
    const auto addFloat = [&params](double min, double max, const char* name, std::int32_t tag,
                                    double value) {
        if (IParameter* p = params.addFloat(min, max, name, tag)) {
            p->setDefault(Variant(value));
            p->setValue(Variant(value), false);
        }
    };
    addFloat(0, 1, "velocity", kVelocityTag, 0.75);
    addFloat(0, 1, "modulation", kModulationTag, 0.5);
    addFloat(-1, 1, "pitchbend", kPitchBendTag, 0);
    // Sixteen pads, numbered from 1 while the tags run from 103: "padon1" has tag 103 and
    // "padon16" tag 118.
    for (std::int32_t pad = 1; pad <= kLastPadTag - kFirstPadTag + 1; ++pad) {
        char name[16];
        std::snprintf(name, sizeof name, "padon%d", pad);
        params.addParam(MutableCString(name), kFirstPadTag + pad - 1);
    }
}

MusicInputComponent::~MusicInputComponent() {
    // Released in the reverse order of construction, so the keyboard reference goes before that of
    // the input it was given.
    keyboard = nullptr;
    input = nullptr;
}

// Looked up anew on each call and not cached, so no stale root is left behind; a root of another
// class gives null.
ClientRootComponent* MusicInputComponent::findClientRoot() const {
    return unknown_cast<ClientRootComponent>(getRoot());
}

bool MusicInputComponent::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    switch (parameter->getTag()) {
    case kVelocityTag:
        velocity = parameter->getValue().asFloat();
        break;
    case kPitchBendTag:
        // Wheels send note 0 and the normalized value, so a bend range of -1 to 1 goes out as 0 to
        // 1, with the centre at 0.5. Pad tags are left to the default case because paramEditing
        // plays them.
        input->send(MusicInputPacket::kPitchBend, 0, parameter->getNormalized());
        break;
    case kModulationTag:
        input->send(MusicInputPacket::kModulation, 0, parameter->getNormalized());
        break;
    default:
        break;
    }
    return true;
}

void MusicInputComponent::paramEditing(IParameter* parameter, bool begin) {
    if (!parameter) return;
    const std::int32_t tag = parameter->getTag();
    // Only the sixteen pads play: the tag after the last one is no pad.
    if (tag >= kFirstPadTag && tag <= kLastPadTag) {
        // Tag 103 plays note 35 and tag 118 note 50.
        const std::int32_t note = tag - kPadNoteOffset;
        if (begin)
            input->noteOn(note, 1, velocity);
        else
            input->noteOff(note, 1);
    } else if (tag == kPitchBendTag && !begin) {
        // Normalized 0.5 is the value 0 in the wheel's range of -1 to 1.
        parameter->setNormalized(0.5f, true);
    }
}

IView* MusicInputComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    if (!name) return nullptr;
    // Both views are built on the one keyboard model. detach gives up the local reference, so the
    // caller takes over the new view.
    if (std::strcmp(name, "KeyboardView") == 0)
        return UserControl::make<PitchScaleView>(keyboard.get(), bounds, kKeyboardViewOptions, String())
            .detach();
    if (std::strcmp(name, "KeyboardDisplay") == 0)
        return UserControl::make<NoteLabelView>(keyboard.get(), bounds).detach();
    return nullptr;
}

void MusicInputComponent::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    const std::uint8_t* states = input->getKeyStates();
    if (!states) return;
    // A host client idles after every packet, and the keys mostly stand: one pass compares them all, and
    // only when one differs are they set.
    const auto& shown = keyboard->getKeyFlags();
    std::uint8_t differs = 0;
    // The exclusive or leaves the pressed bit set only where model and input disagree, in either
    // direction. The mask keeps a key's other flags from counting as a difference.
    for (std::size_t pitch = 0; pitch < shown.size(); ++pitch)
        differs |= static_cast<std::uint8_t>((shown[pitch] & PitchScale::kKeyPressed) ^
                                             (states[pitch] != 0 ? PitchScale::kKeyPressed : 0));
    if (!differs) return;
    for (std::int32_t pitch = 0; pitch < PitchScale::kKeyCount; ++pitch)
        keyboard->setKeyState(pitch, states[pitch] != 0);
}

} // namespace tz
