/*
 * Checks that player profiles are created, saved, listed and read back as folders holding an
 * information file and a save file. The fixture gives each test a new working folder and puts the
 * global profile tables back afterwards, so binding a profile in one test does not reach the next.
 * Expected bytes come from the kit, which builds file images apart from the code being tested.
 * Data goes from a bound profile through saveFileWrite to disk and returns through saveFileRead,
 * which repairs odd values and keeps the in-memory name link. Failing writes are produced by
 * setting a fault in the host file layer.
 */
#include "platform/win32_profile.h"

#include "core/ctrl.h"
#include "core/ctrlhooks.h"
#include "datakit/config.h"
#include "datakit/profile.h"
#include "game/stats.h"
#include "host/file.h"
#include "host/null/file_null.h"
#include "host/win.h"
#include "host/null_files.h"
#include "platform/tempdir.h"
#include "platform/win32_main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns the text into a byte vector so that it compares directly with the images the kit builds.
std::vector<u8> fileBytes(const std::string& path) {
    const std::string s = TempDir::read(path);
    return std::vector<u8>(s.begin(), s.end());
}

// A fresh working folder without a registry value, so the profiles live in "profiles/";
// the profiles and the host root as they were come back afterwards.
class ProfileFiles : public testing::Test {
protected:
    // The global tables are copied before statsInit runs, since they could not be brought back
    // later. The language is fixed at 1 so that results do not depend on what ran before.
    void SetUp() override {
        hostNullFilesFresh();
        std::memcpy(savedProfiles_, g_profiles, sizeof g_profiles);
        std::memcpy(savedNames_, g_profileNames, sizeof g_profileNames);
        savedLanguage_ = winLanguage;
        winLanguage = 1;
        statsInit();
        ctrlKeyInit();
        dir_ = std::make_unique<TempDir>();
    }
    // The tables come back from their copies, but the key bindings have none: ctrlKeyInit sets
    // them up anew instead.
    void TearDown() override {
        dir_.reset();
        hostFileNullReset();
        hostFileNullClearProfilesRoot();
        std::memcpy(g_profiles, savedProfiles_, sizeof g_profiles);
        std::memcpy(g_profileNames, savedNames_, sizeof g_profileNames);
        winLanguage = savedLanguage_;
        ctrlKeyInit();
    }
    std::string root() const { return dir_->path() + "/profiles"; }
    // The callback is plain C style, so the vector travels through the void pointer and the lambda
    // captures nothing. Each name is copied into a string and does not depend on the caller's
    // buffer afterwards.
    static std::vector<std::string> listed() {
        std::vector<std::string> names;
        profileEnumerate(&names, [](void* c, const char* n) { static_cast<std::vector<std::string>*>(c)->push_back(n); });
        return names;
    }
    std::unique_ptr<TempDir> dir_;

private:
    // TearDown and SetUp copy sizeof the globals, so these arrays must keep the same element types
    // and dimensions or the memcpy would run past them.
    PlayerProfile savedProfiles_[PROFILE_COUNT];
    ProfileNameEntry savedNames_[PROFILE_NAME_ENTRIES];
    i32 savedLanguage_;
};

TEST_F(ProfileFiles, RootFromTheRegistryElseTheWorkingFolder) {
    char out[PROFILE_PATH_SIZE];
    profilesRoot(out);
    EXPECT_STREQ(out, "profiles/");
    const std::string install = dir_->path() + "/install";
    ASSERT_TRUE(datakit::writeRegistry("registry.txt", {{"HKLM", PROFILE_REGISTRY_KEY, "Location", install}}));
    // The second call sees the registry file written after the first, so the location is looked up
    // again and not remembered. The value has no slash at its end; the result adds one and ends in
    // one.
    profilesRoot(out);
    EXPECT_EQ(std::string(out), install + "/profiles/");
    char folder[PROFILE_PATH_SIZE];
    ASSERT_EQ(profileCreate("Anna", folder), 0);
    EXPECT_EQ(std::string(folder), install + "/profiles/Anna/");
    EXPECT_EQ(fileBytes(install + "/profiles/Anna/orvane.nfo"), datakit::profileInfo("Anna"));
    EXPECT_FALSE(fs::exists("profiles"));
}

TEST_F(ProfileFiles, SaveIsTheRecordAndReadsBackKeepingWordZero) {
    PlayerProfile* p = statsBindProfile(0, "Anna", nullptr);
    ASSERT_TRUE(p);
    p->options[3] = 12;
    p->stats.progress[2] = 3;
    p->stats.group[0].level[1].v[2] = 64.0f;
    ASSERT_EQ(saveFileWrite(SAVE_DEVICE, "Anna", p, sizeof *p), 0);

    datakit::ProfileDesc d;
    d.options[3] = 12;
    d.progress[2] = 3;
    datakit::ProfileLevelDesc l;
    l.index = 1;
    l.values[2] = 64.0f;
    d.levels.push_back(l);
    std::vector<u8> expected = datakit::profileImage(d);
    const u32 link = p->nameEntry.raw();  // the in-memory link goes out as it is
    // The first four bytes of the profile hold the name link, which the kit cannot know. They are
    // patched into the expected image so that the whole file can be compared.
    std::memcpy(expected.data(), &link, 4);
    EXPECT_EQ(fileBytes(root() + "/Anna/orvane.sav"), expected);
    EXPECT_EQ(fileBytes(root() + "/Anna/orvane.nfo"), datakit::profileInfo("Anna"));
    EXPECT_EQ(listed(), std::vector<std::string>{"Anna"});

    // a kit-made save over it, read into the bound profile: word 0 stays
    d.options[3] = 2;
    std::vector<u8> image = datakit::profileImage(d);
    const u32 junk = 0x12345678;
    // A junk link in the file shows whether the read skips word 0. Were it copied, the bound
    // profile would lose its connection to its name entry.
    std::memcpy(image.data(), &junk, 4);
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "Anna", nullptr, &image));
    char folder[PROFILE_PATH_SIZE];
    std::snprintf(folder, sizeof folder, "profiles/Anna/");
    ASSERT_EQ(saveFileRead(folder, p, sizeof *p), static_cast<i32>(sizeof *p));
    EXPECT_EQ(p->nameEntry.raw(), link);
    EXPECT_EQ(p->options[3], 2u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<u8*>(p) + 4, image.data() + 4, sizeof *p - 4), 0);
}

TEST_F(ProfileFiles, WrongSizesAndStrangeValues) {
    PlayerProfile* p = statsBindProfile(0, "Anna", nullptr);
    p->options[5] = 7;
    PlayerProfile before = *p;
    const char* folder = "profiles/Anna/";
    EXPECT_EQ(saveFileRead(folder, p, sizeof *p), SAVE_ERROR_READ);  // no file
    // A save is 7116 bytes long, so 7115 and 7117 miss it by one on either side. A refused read
    // must leave the profile in memory untouched, not partly overwritten by the 0xAB bytes.
    for (size_t size : {size_t{0}, size_t{7115}, size_t{7117}}) {
        const std::vector<u8> raw(size, 0xAB);
        ASSERT_TRUE(datakit::writeProfileFolder(root(), "Anna", nullptr, &raw));
        EXPECT_EQ(saveFileRead(folder, p, sizeof *p), SAVE_ERROR_READ) << size;
        EXPECT_EQ(std::memcmp(p, &before, sizeof *p), 0) << size;
    }
    EXPECT_EQ(saveFileRead("elsewhere/Anna/", p, sizeof *p), SAVE_ERROR_READ);

    datakit::ProfileDesc d;
    d.options[3] = 99;                  // music level
    // Stored unsigned, -65 is 0xFFFFFFBF. It must be treated as signed when limited: the result is
    // the lower bound -64, where an unsigned comparison would take it for a huge value.
    d.options[6] = static_cast<u32>(-65);
    d.options[11] = 9;                  // language
    d.keyBindings.assign(101, 1);       // odd and too long
    datakit::ProfileLevelDesc l;
    l.values[5] = std::numeric_limits<float>::quiet_NaN();
    d.levels.push_back(l);
    const std::vector<u8> image = datakit::profileImage(d);
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "Anna", nullptr, &image));
    // Values out of range do not make the read fail; it still returns the full size and repairs
    // them. Here 99 becomes 16, language 9 becomes 5, 101 key entries become 100, and the NaN
    // becomes 9999.
    ASSERT_EQ(saveFileRead(folder, p, sizeof *p), static_cast<i32>(sizeof *p));
    EXPECT_EQ(p->options[3], 16u);
    EXPECT_EQ(static_cast<i32>(p->options[6]), -64);
    EXPECT_EQ(p->options[11], 5u);
    EXPECT_EQ(p->options[PROFILE_OPT_KEY_COUNT], 100u);
    EXPECT_EQ(p->stats.group[0].level[0].v[5], 9999.0f);
}

// A folder counts as a profile when its information file is whole, terminated and names that same
// folder. The others each miss one point: no information file, the name Else inside Other, 64
// bytes without a zero, 10 bytes, a name outside ASCII, or a loose file. The result is in name
// order although Good was written first.
TEST_F(ProfileFiles, ListingSkipsWhatIsNoProfile) {
    datakit::ProfileDesc d;
    ASSERT_TRUE(datakit::writeProfile(root(), "Good", d));
    ASSERT_TRUE(datakit::writeProfile(root(), "Anna", d));
    ASSERT_TRUE(datakit::writeProfile(root(), "anna", d));  // the same name to the game
    const std::vector<u8> save = datakit::profileImage(d);
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "SavOnly", nullptr, &save));
    const std::vector<u8> other = datakit::profileInfo("Else");
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "Other", &other, &save));
    const std::vector<u8> unterminated(64, 'x');
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "Unterm", &unterminated, nullptr));
    const std::vector<u8> shortInfo(10, 0);
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "Short", &shortInfo, nullptr));
    const std::vector<u8> accented = datakit::profileInfo("\xc3\xa9");
    ASSERT_TRUE(datakit::writeProfileFolder(root(), "\xc3\xa9", &accented, nullptr));
    TempDir::write(root() + "/loose", std::string(64, 0));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Anna", "Good"}));

    u8 info[PROFILE_INFO_SIZE];
    EXPECT_EQ(profileInfoRead("profiles/Good/", info), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(info), "Good");
    EXPECT_EQ(profileInfoRead("profiles/Short/", info), 0);
    EXPECT_EQ(profileInfoRead("profiles/SavOnly/", info), 0);
}

// A refused name must empty the caller's folder buffer, so that its old text is not taken for a
// path. The long name has 26 + 5 = 31 characters, one more than the 30 accepted further down.
TEST_F(ProfileFiles, NamesThatAreNoFolderNames) {
    const char* names[] = {"../x", "a/b", "a\\b", "c:x", "..", "", "abcdefghijklmnopqrstuvwxyz12345", " x", "x ",
                           "\xc3\xa9", "."};
    u8 data[16] = {};
    for (const char* n : names) {
        char folder[PROFILE_PATH_SIZE] = "unchanged";
        EXPECT_EQ(profileCreate(n, folder), SAVE_ERROR_CREATE) << n;
        EXPECT_STREQ(folder, "") << n;
        EXPECT_EQ(saveFileWrite(SAVE_DEVICE, n, data, sizeof data), SAVE_ERROR_CREATE) << n;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(dir_->path()))  // nothing made anywhere
        EXPECT_EQ(e.path().filename(), "orvane_pc.log");
    EXPECT_TRUE(profileNameValid("a B-c_9"));
    EXPECT_TRUE(profileNameValid("abcdefghijklmnopqrstuvwxyz1234"));
    // The size is checked on reading, not on writing: these 16 bytes are stored as given.
    EXPECT_EQ(saveFileWrite(SAVE_DEVICE, "Ok Name", data, sizeof data), 0);
    EXPECT_EQ(fileBytes(root() + "/Ok Name/orvane.sav").size(), sizeof data);
}

// New data first goes to .tmp files, so a write that breaks off leaves the old pair complete. The
// information file is written first: a limit of 10 bytes stops there, while 100 gets past it into
// the save. A full disk reports the same code in both places, but denied access differs.
TEST_F(ProfileFiles, DiskFullKeepsTheOldSave) {
    std::vector<u8> old(7116, 1), next(7116, 2);
    ASSERT_EQ(saveFileWrite(SAVE_DEVICE, "Anna", old.data(), 7116), 0);
    struct Case {
        u32 bytes, error;
        i32 result;
    };
    const Case cases[] = {
        {100, HOST_ERROR_DISK_FULL, SAVE_ERROR_DISK_FULL},  // in the save file
        {10, HOST_ERROR_DISK_FULL, SAVE_ERROR_DISK_FULL},   // in the information file
        {100, HOST_ERROR_ACCESS_DENIED, SAVE_ERROR_WRITE},
        {10, HOST_ERROR_ACCESS_DENIED, SAVE_ERROR_CREATE},
    };
    for (const Case& c : cases) {
        hostFileNullSetWriteFault(c.bytes, c.error);
        EXPECT_EQ(saveFileWrite(SAVE_DEVICE, "Anna", next.data(), 7116), c.result) << c.bytes << " " << c.error;
        // The fault is switched off before the next case, and before the successful save at the
        // end.
        hostFileNullSetWriteFault(0, HOST_ERROR_SUCCESS);
        EXPECT_EQ(fileBytes(root() + "/Anna/orvane.sav"), old);
        EXPECT_EQ(fileBytes(root() + "/Anna/orvane.nfo"), datakit::profileInfo("Anna"));
        EXPECT_FALSE(fs::exists(root() + "/Anna/orvane.sav.tmp"));
        EXPECT_FALSE(fs::exists(root() + "/Anna/orvane.nfo.tmp"));
    }
    // a temporary left by a killed save harms nothing
    TempDir::write(root() + "/Anna/orvane.sav.tmp", "stale");
    EXPECT_EQ(listed(), std::vector<std::string>{"Anna"});
    ASSERT_EQ(saveFileWrite(SAVE_DEVICE, "anna", next.data(), 7116), 0);  // found as "Anna"
    EXPECT_EQ(fileBytes(root() + "/Anna/orvane.sav"), next);
    EXPECT_FALSE(fs::exists(root() + "/Anna/orvane.sav.tmp"));
    EXPECT_FALSE(fs::exists(root() + "/anna"));
}

TEST_F(ProfileFiles, FreeSpaceBeforeTheFirstSave) {
    EXPECT_GT(profileFreeSpace(), 48u * 1024u);  // the root is not made yet
    // 3 << 14 is 49152, exactly 48 * 1024, the amount the first check asks to exceed.
    hostFileNullSetFreeSpace(true, 3u << 14);
    EXPECT_EQ(profileFreeSpace(), 3u << 14);
    EXPECT_FALSE(fs::exists(root()));
    // Deleting a profile that does not exist counts as success.
    EXPECT_EQ(profileDelete(SAVE_DEVICE, "Anna"), 0);
    EXPECT_EQ(saveFileExists(SAVE_DEVICE), 0);
}

// Success gives 0 and a full disk its own code, although -8 is passed as the second argument.
TEST_F(ProfileFiles, ErrorMapping) {
    EXPECT_EQ(profileMapError(HOST_ERROR_SUCCESS, -8), 0);
    EXPECT_EQ(profileMapError(HOST_ERROR_DISK_FULL, -8), SAVE_ERROR_DISK_FULL);
    EXPECT_EQ(profileMapError(HOST_ERROR_CANNOT_MAKE, -7), SAVE_ERROR_CREATE);
    EXPECT_EQ(profileMapError(HOST_ERROR_ACCESS_DENIED, -7), SAVE_ERROR_READ);
}

// What one run saves, the next lists and loads.
TEST_F(ProfileFiles, NextRunListsAndReads) {
    PlayerProfile* p = statsBindProfile(0, "Runner", nullptr);
    p->stats.progress[2] = 1;
    ASSERT_EQ(saveFileWrite(SAVE_DEVICE, "Runner", p, sizeof *p), 0);
    hostFileNullClearProfilesRoot();
    // Clearing the host's root and running statsInit stand for a new start of the game; just the
    // files carry over. The progress value can then come from disk alone, while the name comes
    // from binding again, because reading leaves word 0 as it is.
    statsInit();
    ASSERT_EQ(listed(), std::vector<std::string>{"Runner"});
    PlayerProfile* q = statsBindProfile(0, "Runner", nullptr);
    ASSERT_EQ(saveFileRead("profiles/Runner/", q, sizeof *q), static_cast<i32>(sizeof *q));
    EXPECT_EQ(q->stats.progress[2], 1u);
    EXPECT_STREQ(q->nameEntry->name, "Runner");
}

}  // namespace
