/*
 * Checks the reference counting and the interface lookup that Counted and Uncounted give to a list
 * of faces. Tables of identifiers drive queryInterface: a listed identifier must answer that
 * face's own address, an unlisted one null and kNoInterface. Further tests cover a null out
 * pointer, the counts that retain and release answer, and counting from several threads. A counted
 * object starts at one, so a test has to give back what it gained before the final release can
 * delete the object.
 */
#include "platform/base/Counted.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

/** Faces with nothing but IUnknown, told apart by N. */
template <std::uint32_t N>
class ITestFace : public IUnknown {
public:
    // N shifts the first word, so the three faces below carry 0x1F5A0C31, 0x1F5A0C32 and
    // 0x1F5A0C33 and differ in nothing else.
    static constexpr UID iid{0x1F5A0C30 + N, 0x7D42, 0x4E19, 0x8A, 0x61, 0x0B, 0x3C, 0x5D, 0x7E, 0x9F, 0x10};

protected:
    ~ITestFace() = default;
};

using IFirstFace = ITestFace<1>;
using ISecondFace = ITestFace<2>;
using IThirdFace = ITestFace<3>;

/** A newer version of the first face: it extends it and has an older identifier of its own too. */
class IWiderFace : public IFirstFace {
public:
    // Kept clear of the values ITestFace makes for N from 1 to 3; an equal one would let a lookup
    // match the wrong face.
    static constexpr UID iid{0x1F5A0C3A, 0x7D42, 0x4E19, 0x8A, 0x61, 0x0B, 0x3C, 0x5D, 0x7E, 0x9F, 0x10};
    static constexpr UID iid2{0x1F5A0C3B, 0x7D42, 0x4E19, 0x8A, 0x61, 0x0B, 0x3C, 0x5D, 0x7E, 0x9F, 0x10};

protected:
    ~IWiderFace() = default;
};

/** Two faces, so the second one sits at another address than the object; tells when it is deleted. */
class TwoFaced final : public Counted<IFirstFace, ISecondFace> {
public:
    explicit TwoFaced(bool& deleted) : deleted(deleted) {}
    std::int32_t count() const { return referenceCount(); }

private:
    // Private, so a test can end the object only through release. The flag belongs to the test and
    // can still be read afterwards.
    ~TwoFaced() override { deleted = true; }
    bool& deleted;
};

struct FaceCase {
    const char* name;
    UID iid;
    int answer; // 1: the first face, 2: the second, 0: none
};

// gtest prints a failing parameter through this operator; without it the message would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FaceCase& c) { return out << c.name; }

const FaceCase kFaceCases[] = {
    {"unknown_is_the_first_face", IUnknown::iid, 1},
    {"first_face", IFirstFace::iid, 1},
    {"second_face", ISecondFace::iid, 2},
    {"other_identifier", IThirdFace::iid, 0},
};

class CountedFaces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(CountedFaces, AnswersTheRightFaceRetained) {
    const FaceCase& c = GetParam();
    bool deleted = false;
    auto* object = new TwoFaced(deleted);
    void* out = &deleted; // not null, so a refusal has to clear it
    const tresult result = object->queryInterface(c.iid, &out);
    if (c.answer == 0) {
        EXPECT_EQ(result, kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(object->count(), 1);
    } else {
        EXPECT_EQ(result, kResultOk);
        EXPECT_EQ(object->count(), 2);
        if (c.answer == 1)
            EXPECT_EQ(out, static_cast<IFirstFace*>(object));
        else
            EXPECT_EQ(out, static_cast<ISecondFace*>(object));
        // Gives back the reference the successful query added (2 to 1), so the release below is
        // the last one and answers 0.
        object->release();
    }
    EXPECT_EQ(object->release(), 0);
    EXPECT_TRUE(deleted);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, CountedFaces, ::testing::ValuesIn(kFaceCases), test::CaseName());

/** Lists a face beside the face that extends it: the extended one is reached through the wider one. */
class Widened final : public Counted<IWiderFace, IFirstFace, ISecondFace> {
public:
    std::int32_t count() const { return referenceCount(); }
};

/** Lives on the stack: nothing counts. */
class Embedded final : public Uncounted<IWiderFace, IFirstFace, ISecondFace> {};

struct ListCase {
    const char* what;
    UID iid;
    int answer; // 1: the first (or wider) face, 2: the second, 0: none
};

std::ostream& operator<<(std::ostream& out, const ListCase& c) { return out << c.what; }

const ListCase kListCases[] = {
    {"unknown is the leading face", IUnknown::iid, 1},
    {"wider face", IWiderFace::iid, 1},
    {"wider face by its second identifier", IWiderFace::iid2, 1},
    {"extended face through the wider one", IFirstFace::iid, 1},
    {"second face", ISecondFace::iid, 2},
    {"other identifier", IThirdFace::iid, 0},
};

class FaceLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(FaceLists, CountedAnswersEachListedIdentifier) {
    const ListCase& c = GetParam();
    auto* object = new Widened;
    // Indexed by the case's answer. The casts matter: void pointers are compared, and the second
    // face lies at another address than the object.
    void* const faces[] = {nullptr, static_cast<IWiderFace*>(object), static_cast<ISecondFace*>(object)};
    void* out = object; // not null, so a refusal has to clear it
    EXPECT_EQ(object->queryInterface(c.iid, &out), c.answer ? kResultOk : kNoInterface);
    EXPECT_EQ(out, faces[c.answer]);
    EXPECT_EQ(object->count(), c.answer ? 2 : 1);
    if (c.answer) object->release();
    EXPECT_EQ(object->release(), 0);
}

TEST_P(FaceLists, UncountedAnswersLikeCountedWithoutCounting) {
    const ListCase& c = GetParam();
    Embedded object;
    void* const faces[] = {nullptr, static_cast<IWiderFace*>(&object), static_cast<ISecondFace*>(&object)};
    void* out = &object;
    EXPECT_EQ(object.queryInterface(c.iid, &out), c.answer ? kResultOk : kNoInterface);
    EXPECT_EQ(out, faces[c.answer]);
    // Both answer a fixed 1, so a count that moved up or down would show here.
    EXPECT_EQ(object.retain(), 1);
    EXPECT_EQ(object.release(), 1);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, FaceLists, ::testing::ValuesIn(kListCases), test::CaseName());

TEST(Uncounted, NullOutIsRefused) {
    Embedded object;
    EXPECT_EQ(object.queryInterface(IFirstFace::iid, nullptr), kNoInterface);
}

TEST(Counted, NullOutIsRefusedWithoutRetaining) {
    bool deleted = false;
    auto* object = new TwoFaced(deleted);
    // With nowhere to put the face, a retained reference could not be handed over: the count would
    // stay at 2 and the release below would not delete the object.
    EXPECT_EQ(object->queryInterface(IFirstFace::iid, nullptr), kNoInterface);
    EXPECT_EQ(object->count(), 1);
    object->release();
}

TEST(Counted, RetainAndReleaseAnswerTheNewCountAndTheLastReleaseDeletes) {
    bool deleted = false;
    auto* object = new TwoFaced(deleted);
    EXPECT_EQ(object->retain(), 2);
    // Through the second face the same count moves.
    EXPECT_EQ(static_cast<ISecondFace*>(object)->retain(), 3);
    EXPECT_EQ(static_cast<ISecondFace*>(object)->release(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(static_cast<ISecondFace*>(object)->release(), 0);
    EXPECT_TRUE(deleted);
}

TEST(Counted, ReferencesTakenOnManyThreadsAreAllCounted) {
    bool deleted = false;
    auto* object = new TwoFaced(deleted);
    constexpr int kThreads = 8;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([object] {
            // Each thread retains before it releases and drops no more than it took, so the
            // creator's reference keeps the count between 1 and 80001 (8 threads of 10000, plus
            // one). A lost update would leave a count other than 1 or delete the object early.
            for (int i = 0; i < kRounds; ++i)
                object->retain();
            for (int i = 0; i < kRounds; ++i)
                object->release();
        });
    // Joined first, so that deleted and the count are read after the threads' last release.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(object->count(), 1);
    EXPECT_EQ(object->release(), 0);
    EXPECT_TRUE(deleted);
}

} // namespace
} // namespace tz
