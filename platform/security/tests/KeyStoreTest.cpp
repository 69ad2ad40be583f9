/*
 * Tests the key store through its public interface, and looks at the files it leaves on disk. The
 * fixture points the process-wide store at a temporary folder, so its tests use the file backend
 * and leave the user's own keys alone. They cover round trips, file modes, refused and damaged
 * files, and bad arguments. The two choice tests work without the fixture and let the store pick
 * its backend itself, one with the session bus hidden and one with a real Secret Service, if there
 * is one.
 */
#include "platform/security/KeyStore.h"
#include "platform/security/tests/SecurityTesting.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace tz {
namespace {

// The store outlives each test, so TearDown must drop the folder again; otherwise later tests
// would go on using a path in a temporary folder that is gone.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ZorvSetKeyStoreFolder(folder.at("keys"));
    }
    void TearDown() override { ZorvSetKeyStoreFolder(""); }

    // Returns what reached the stream even when a failure is expected. EXPECT_EQ lets the test go
    // on after a mismatch, so several reads can be checked in a row.
    std::string read(const char* item, std::int32_t entry, tresult expected = kResultOk) {
        test::StringStream out;
        EXPECT_EQ(expected, ZorvGetKeyStore().readEntry(item, entry, out));
        return out.bytes;
    }

    test::TemporaryFolder folder;
};

TEST_F(KeyStoreTest, EntriesRoundTripInAPrivateFile) {
    IKeyStore& store = ZorvGetKeyStore();
    EXPECT_STREQ("file", store.getBackendName());
    const std::string vector(16, '\x01');
    // Holds a zero byte, 0xff and the two separators of the stored text, newline and colon, to
    // show that hexadecimal keeps them apart from the format. The length 4 is needed because the
    // zero byte would otherwise end the literal. Each 'k' is stored as "6b", so the search for
    // twelve of them below must find nothing.
    const std::string key = std::string("\x00\xff\n:", 4) + std::string(12, 'k');
    ASSERT_EQ(kResultOk, store.writeEntry("service", 1, vector.data(), 16));
    ASSERT_EQ(kResultOk, store.writeEntry("service", 2, key.data(), 16));
    EXPECT_EQ(vector, read("service", 1));
    EXPECT_EQ(key, read("service", 2));
    read("service", 3, kResultFailed);
    read("other", 1, kResultFailed);

    struct stat info {};
    ASSERT_EQ(0, ::stat(folder.at("keys/service.key").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat(folder.at("keys").c_str(), &info));
    EXPECT_EQ(0u, info.st_mode & 077);
    // The stored form never holds the raw bytes as text.
    EXPECT_EQ(std::string::npos, folder.read("keys/service.key").find(std::string(12, 'k')));

    ASSERT_EQ(kResultOk, store.removeItem("service"));
    read("service", 1, kResultFailed);
}

// Setting the mode back to 0600 makes the entry readable again, which shows that the refusal
// depends on the mode alone and leaves the content untouched.
TEST_F(KeyStoreTest, FileReadableByOthersIsRefused) {
    ASSERT_EQ(kResultOk, ZorvGetKeyStore().writeEntry("service", 1, "0123456789abcdef", 16));
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0644));
    read("service", 1, kResultFailed);
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0600));
    EXPECT_EQ("0123456789abcdef", read("service", 1));
}

// Had the store taken the refused file for a missing one, the write would have replaced it with
// entry 2 alone and entry 1 would be lost. The text is compared before the mode is mended, and the
// entries after it.
TEST_F(KeyStoreTest, WriteToARefusedFileKeepsItsEntries) {
    IKeyStore& store = ZorvGetKeyStore();
    ASSERT_EQ(kResultOk, store.writeEntry("service", 1, "0123456789abcdef", 16));
    const std::string before = folder.read("keys/service.key");
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0644));
    EXPECT_EQ(kResultFailed, store.writeEntry("service", 2, "fedcba9876543210", 16));
    EXPECT_EQ(before, folder.read("keys/service.key"));
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0600));
    EXPECT_EQ("0123456789abcdef", read("service", 1));
    read("service", 2, kResultFailed);
}

struct DamagedCase {
    const char* what;
    std::string content;
};

class KeyStoreDamaged : public KeyStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(KeyStoreDamaged, DamagedItemReadsAsMissing) {
    folder.write("keys/service.key", GetParam().content);
    // Without mode 0600 the file could be refused for its permissions, and the test would pass
    // without its content being looked at.
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0600));
    read("service", 1, kResultFailed);
}

// The write is for entry 2, while the damage is in the file as a whole: it must fail and leave
// each byte as it was, so that the owner can still mend the file.
TEST_P(KeyStoreDamaged, WriteLeavesTheDamagedFileAsItIs) {
    folder.write("keys/service.key", GetParam().content);
    ASSERT_EQ(0, ::chmod(folder.at("keys/service.key").c_str(), 0600));
    EXPECT_EQ(kResultFailed, ZorvGetKeyStore().writeEntry("service", 2, "0123456789abcdef", 16));
    EXPECT_EQ(GetParam().content, folder.read("keys/service.key"));
}

// Each case meets a different check. "1:abc" has three digits, so no whole number of bytes. 70000
// characters exceed the 65536 allowed for an item, so the file is refused by its size before it is
// read. 8194 digits make 4097 bytes, one more than an entry may hold, in a text well below the
// item limit.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyStoreDamaged,
    ::testing::Values(DamagedCase{"no colon", "1\n"}, DamagedCase{"odd hex", "1:abc\n"},
                      DamagedCase{"bad digit", "1:zz\n"}, DamagedCase{"bad number", "x:00\n"},
                      DamagedCase{"oversized", std::string(70000, 'a')},
                      DamagedCase{"entry too long", "1:" + std::string(8194, 'a') + "\n"}),
    test::CaseName());

TEST(KeyStoreChoiceTest, WithoutASessionBusItemsAreFiles) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A copy is needed because the pointer from getenv may not be used after unsetenv.
    const std::string saved = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Drops an earlier choice, so that getBackendName chooses anew while the variable is unset.
    // The same call at the end of the test keeps this choice from reaching later tests.
    ZorvSetKeyStoreFolder("");
    EXPECT_STREQ("file", ZorvGetKeyStore().getBackendName());
    if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    ZorvSetKeyStoreFolder("");
}

// Run under a session bus with a Secret Service (ctest does, when gnome-keyring is installed), the
// store keeps items there, entry by entry; elsewhere there is nothing to check.
TEST(KeyStoreChoiceTest, SecretServiceKeepsEntriesWhenOneAnswers) {
    ZorvSetKeyStoreFolder("");
    IKeyStore& store = ZorvGetKeyStore();
    if (std::string(store.getBackendName()) != "secret-service") {
        // The run beside a keyring daemon says so: there, a missing service is a failure.
        if (std::getenv("ZADAVU_EXPECT_SECRET_SERVICE"))
            FAIL() << "no Secret Service answers on the session bus";
        GTEST_SKIP() << "no Secret Service answers on the session bus";
    }
    const char* item = "tz-key-store-test";
    // Clears what an interrupted run may have left in the real keyring. The result does not
    // matter, since the item is usually not there.
    store.removeItem(item);
    const std::string first(16, '\x01');
    // The newline would split the entry if its bytes were stored as they are.
    const std::string second = "vector\nbytes";
    ASSERT_EQ(kResultOk, store.writeEntry(item, 0, first.data(), 16));
    ASSERT_EQ(kResultOk, store.writeEntry(item, 1, second.data(), static_cast<std::int32_t>(second.size())));
    ASSERT_EQ(kResultOk, store.writeEntry(item, 0, "replaced", 8));
    struct Expected {
        std::int32_t entry;
        tresult result;
        std::string bytes;
    };
    // Entry 0 has its second value, entry 1 survived the rewrite of the item, and entry 2 was
    // never written, so it fails and leaves the stream empty.
    for (const Expected& c : {Expected{0, kResultOk, "replaced"}, Expected{1, kResultOk, second},
                              Expected{2, kResultFailed, ""}}) {
        test::StringStream out;
        EXPECT_EQ(c.result, store.readEntry(item, c.entry, out)) << "entry " << c.entry;
        EXPECT_EQ(c.bytes, out.bytes) << "entry " << c.entry;
    }
    EXPECT_EQ(kResultOk, store.removeItem(item));
    test::StringStream gone;
    EXPECT_EQ(kResultFailed, store.readEntry(item, 0, gone));
}

// The empty name fails on length, "." and ".." on their own comparison, and the others on a
// character outside the allowed set. The last size is 4097, the first one above the limit.
TEST_F(KeyStoreTest, BadNamesAndSizesAreRefused) {
    IKeyStore& store = ZorvGetKeyStore();
    for (const char* name : {"", "..", ".", "a/b", "../escape", "a b", "x\n"})
        EXPECT_EQ(kResultFailed, store.writeEntry(name, 1, "k", 1)) << name;
    EXPECT_EQ(kResultFailed, store.writeEntry(nullptr, 1, "k", 1));
    EXPECT_EQ(kResultFailed, store.writeEntry("service", -1, "k", 1));
    const std::string big(IKeyStore::kMaxEntrySize + 1, 'x');
    EXPECT_EQ(kResultFailed,
              store.writeEntry("service", 1, big.data(), static_cast<std::int32_t>(big.size())));
}

} // namespace
} // namespace tz
