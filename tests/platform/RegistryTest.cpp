/*
 * Checks TRegistry, which gives access to one key at a time of a registry store kept in a file.
 * OpenKey selects the key, and reads and writes then act on it; without an open key they fail. The
 * accessor loads the file once and keeps it in memory, and a successful change is in the file by
 * the time the call returns. Tests therefore read the file directly, or open a second accessor, to
 * see what was really stored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Registry.h"
#include "support/ScratchFolder.h"

using platform::TRegDataType;
using platform::TRegistry;
using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

class RegistryTest : public testing::Test {
 protected:
  // A path alone: the file does not exist until a test or the accessor writes it.
  std::string store() const { return scratch_ / "user.reg"; }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder scratch_;
};

}  // namespace

TEST_F(RegistryTest, CreatingAKeyOnAFirstStartStoresItAndItsParents) {
  TRegistry registry(store());
  // Creating the key is itself a write, so the file is complete here although no value has been
  // set. The leading backslash starts the path at the root and is not part of the stored name.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Vandorel\\File Salvix Pro\\Global", true));
  const std::string text = ReadTextFile(store());
  EXPECT_NE(text.find("\n[Software]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[Software\\Vandorel\\File Salvix Pro\\Global]\n"), std::string::npos);
}

TEST_F(RegistryTest, OpeningAMissingKeyWithoutCreateFailsAndWritesNothing) {
  TRegistry registry(store());
  EXPECT_FALSE(registry.OpenKey("\\Software\\Nothing", false));
  // The failed open leaves no current key, so the read finds nothing and the write is refused
  // instead of creating the store.
  EXPECT_FALSE(registry.ReadInteger("X"));
  EXPECT_FALSE(registry.WriteInteger("X", 1));
  EXPECT_FALSE(std::filesystem::exists(store()));
}

TEST_F(RegistryTest, RelativePathsOpenBelowTheCurrentKey) {
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\Software", true));
  // Without a leading backslash the path continues from the current key, Software, so this opens
  // Software\Vandorel.
  ASSERT_TRUE(registry.OpenKey("Vandorel", true));
  EXPECT_EQ(registry.CurrentPath(), "Software\\Vandorel");
  // A leading backslash starts again from the root, whatever key is open.
  ASSERT_TRUE(registry.OpenKey("\\software\\VANDOREL", false));
  EXPECT_EQ(registry.CurrentPath(), "Software\\Vandorel");  // as stored
}

TEST_F(RegistryTest, InvalidKeyNamesAreRefused) {
  TRegistry registry(store());
  EXPECT_FALSE(registry.OpenKey("\\Software\\\\Double", true));
  EXPECT_FALSE(registry.LastError().empty());
}

TEST_F(RegistryTest, WrittenValuesReadBackInANewAccessor) {
  {
    // The block ends this accessor before the next one loads, so the values can only come back
    // through the file.
    TRegistry registry(store());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Test", true));
    // A dword has no sign: -2 is stored as fffffffe and must be turned back into -2 when read.
    ASSERT_TRUE(registry.WriteInteger("Count", -2));
    ASSERT_TRUE(registry.WriteString("Folder", "/home/me/Documents/Recovered Archive Files"));
    ASSERT_TRUE(registry.WriteString("Empty", ""));
  }
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\Software\\Test", false));
  EXPECT_EQ(registry.ReadInteger("Count"), -2);
  EXPECT_EQ(registry.ReadString("Folder"), "/home/me/Documents/Recovered Archive Files");
  // An empty string is a value in its own right. The read gives a result that holds "", where a
  // missing value gives no result at all.
  EXPECT_EQ(registry.ReadString("Empty"), "");
  EXPECT_EQ(registry.GetDataType("Count"), TRegDataType::rdInteger);
  EXPECT_EQ(registry.GetDataType("Folder"), TRegDataType::rdString);
  EXPECT_TRUE(registry.ValueExists("Empty"));
  EXPECT_FALSE(registry.ValueExists("Missing"));
  EXPECT_EQ(registry.GetDataType("Missing"), TRegDataType::rdUnknown);
}

TEST_F(RegistryTest, ValuesOfAnotherTypeDoNotRead) {
  WriteTextFile(store(),
                "[K]\n\"Text\"=\"5\"\n\"Number\"=dword:00000005\n\"Expand\"=str(2):\"%HOME%\"\n"
                "\"Bytes\"=hex:01,02\n");
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", false));
  // Reads do not convert: the string "5" is no integer, and the dword 5 is no string. A caller has
  // to ask for the stored type, and GetDataType tells which one that is.
  EXPECT_FALSE(registry.ReadInteger("Text"));
  EXPECT_FALSE(registry.ReadString("Number"));
  EXPECT_FALSE(registry.ReadInteger("Bytes"));
  EXPECT_FALSE(registry.ReadString("Bytes"));
  EXPECT_EQ(registry.ReadString("Expand"), "%HOME%");  // not expanded
  EXPECT_EQ(registry.GetDataType("Expand"), TRegDataType::rdExpandString);
  EXPECT_EQ(registry.GetDataType("Bytes"), TRegDataType::rdBinary);
}

TEST_F(RegistryTest, WritingReplacesAValueOfAnotherType) {
  WriteTextFile(store(), "[K]\n\"Count\"=\"5\"\n");
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", false));
  ASSERT_TRUE(registry.WriteInteger("Count", 1));
  EXPECT_EQ(registry.GetDataType("Count"), TRegDataType::rdInteger);
  EXPECT_NE(ReadTextFile(store()).find("\"Count\"=dword:00000001"), std::string::npos);
}

TEST_F(RegistryTest, TheStoreIsReadOncePerAccessor) {
  WriteTextFile(store(), "[K]\n\"V\"=dword:00000001\n");
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", false));
  EXPECT_EQ(registry.ReadInteger("V"), 1);
  // Changes the file behind the open accessor. It goes on answering 1 from memory, and it takes a
  // new accessor to see the 2.
  WriteTextFile(store(), "[K]\n\"V\"=dword:00000002\n");
  EXPECT_EQ(registry.ReadInteger("V"), 1);
  TRegistry fresh(store());
  ASSERT_TRUE(fresh.OpenKey("\\K", false));
  EXPECT_EQ(fresh.ReadInteger("V"), 2);
}

TEST_F(RegistryTest, RewritesLeaveNoTemporaryFilesBehind) {
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", true));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(registry.WriteInteger("V" + std::to_string(i), i));
  // Creating the key and the five writes each store the file, and afterwards the folder must hold
  // nothing but the store itself.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryTest, KeepsOtherKeysAndUnknownTypesWhenRewriting) {
  WriteTextFile(store(), "[Other\\App]\n\"Blob\"=hex:de,ad\n\"Name\"=\"x\"\n[K]\n");
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", false));
  // A write to K stores the whole file again, so values under other keys have to come through
  // untouched even though this accessor never opened them.
  ASSERT_TRUE(registry.WriteString("New", "y"));
  const std::string text = ReadTextFile(store());
  EXPECT_NE(text.find("\"Blob\"=hex:de,ad"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Name\"=\"x\""), std::string::npos) << text;
}

TEST_F(RegistryTest, AGarbledStoreReadsWhatItCanAndIsKeptAsideBeforeItsRewrite) {
  const std::string garbled = "[K]\n\"Good\"=dword:00000003\n\x7f\x45LF garbage\n\"Bad\"=dword:\n";
  WriteTextFile(store(), garbled);
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey("\\K", false));
  EXPECT_EQ(registry.ReadInteger("Good"), 3);
  // The value has no digits after dword:, so it is treated as missing while its neighbour still
  // reads.
  EXPECT_FALSE(registry.ReadInteger("Bad"));
  EXPECT_EQ(ReadTextFile(store()), garbled);  // reading changes nothing
  // The copy is made by the first write, not by loading, so an accessor that just reads leaves the
  // folder as it was.
  EXPECT_FALSE(std::filesystem::exists(store() + ".bad"));

  ASSERT_TRUE(registry.WriteInteger("Bad", 4));
  // The second write must not make another copy: the store is in order by now, and the folder
  // check below allows one .bad file.
  ASSERT_TRUE(registry.WriteInteger("Other", 5));
  // The copy holds the original bytes, including the lines that could not be parsed and that the
  // rewrite drops.
  EXPECT_EQ(ReadTextFile(store() + ".bad"), garbled);
  // The extra parentheses keep the macro from taking the comma in the list as the end of its
  // argument.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"user.reg", "user.reg.bad"}));
  TRegistry fresh(store());
  ASSERT_TRUE(fresh.OpenKey("\\K", false));
  EXPECT_EQ(fresh.ReadInteger("Good"), 3);
  EXPECT_EQ(fresh.ReadInteger("Bad"), 4);
}

TEST_F(RegistryTest, AnEarlierBadCopyIsNotOverwritten) {
  WriteTextFile(store() + ".bad", "first");
  WriteTextFile(store(), "second garbage\n");
  TRegistry registry(store());
  // Opening with create is the write that sets the damaged file aside. The name .bad is taken, so
  // the copy goes to .2.bad.
  ASSERT_TRUE(registry.OpenKey("\\K", true));
  EXPECT_EQ(ReadTextFile(store() + ".bad"), "first");
  EXPECT_EQ(ReadTextFile(store() + ".2.bad"), "second garbage\n");
}

TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeverOverwritten) {
  std::filesystem::create_directories(store());  // a folder where the file should be
  TRegistry registry(store());
  // A store that exists but cannot be read is not the same as one that is missing. Treating it as
  // empty would lose its content at the next write, so even creating a key is refused.
  EXPECT_FALSE(registry.OpenKey("\\K", true));
  EXPECT_FALSE(registry.ReadInteger("V"));
  EXPECT_FALSE(registry.WriteInteger("V", 1));
  EXPECT_FALSE(registry.LastError().empty());
  EXPECT_TRUE(std::filesystem::is_directory(store()));
}

TEST_F(RegistryTest, AnUnwritableFolderFailsTheWriteWithAReason) {
  // A file in the place of a parent folder makes creation fail for every user, whereas permission
  // bits would not stop a test run as root.
  WriteTextFile(scratch_.path() / "blocker", "a file, not a folder");
  TRegistry registry(scratch_ / "blocker/Vandorel/user.reg");
  EXPECT_FALSE(registry.OpenKey("\\K", true));
  EXPECT_NE(registry.LastError().find("blocker"), std::string::npos) << registry.LastError();
  EXPECT_FALSE(registry.WriteInteger("V", 1));
}

TEST_F(RegistryTest, NoKeyOpenMeansNoValues) {
  TRegistry registry(store());
  EXPECT_FALSE(registry.ReadString("V"));
  EXPECT_FALSE(registry.WriteString("V", "x"));
  ASSERT_TRUE(registry.OpenKey("\\K", true));
  // Closing brings back the state before the first OpenKey: the store is loaded, but there is no
  // key to write to.
  registry.CloseKey();
  EXPECT_FALSE(registry.WriteString("V", "x"));
}

TEST(CurrentUserStore, LivesInTheConfigurationFolder) {
  ScratchFolder scratch;
  // Without this the expected path would depend on the environment of whoever runs the test.
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", scratch.path().string());
  EXPECT_EQ(platform::CurrentUserStorePath(), scratch / "Vandorel/File Salvix Pro/user.reg");
}
