// Tests of the registry stand-in: INI files in the redirected folder,
// typed reads, and the key paths as groups.
#include "Registry.h"
#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the registry at a fresh QTemporaryDir through REGISTRY_DIR_ENV in SetUp and removes the
// variable in TearDown, so each test writes to its own INI files. The tests check that key paths
// become INI groups, with backslashes turned into slashes, and that a leading backslash makes no
// difference. They check that OpenKey creates a key only when asked and that each root has its own
// file, HKEY_CURRENT_USER.ini by default. They also check that reading an integer that is missing
// or not plain decimal text, or reading with no key open, raises ERegistryException with a fixed
// message.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv(REGISTRY_DIR_ENV, Dir.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv(REGISTRY_DIR_ENV); }
    QTemporaryDir Dir;
};

TEST_F(RegistryTest, FolderFollowsTheEnvironment) {
    EXPECT_EQ(RegistryFolder(), Dir.path());
    qunsetenv(REGISTRY_DIR_ENV);
    EXPECT_TRUE(RegistryFolder().endsWith(QStringLiteral("/Zorbels/registry")));
}

TEST_F(RegistryTest, WritesAndReadsUnderTheKeyPath) {
    {
        TRegistry Reg;
        EXPECT_FALSE(Reg.OpenKey(QStringLiteral("\\Software\\Zorbels\\Explorer\\Recent"), false));
        ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\Software\\Zorbels\\Explorer\\Recent"), true));
        Reg.WriteInteger(QStringLiteral("Count"), 2);
        Reg.WriteString(QStringLiteral("File0"), QStringLiteral("/tmp/A B/LibA.so"));
        Reg.CloseKey();
    }
    QSettings Ini(Dir.path() + QStringLiteral("/HKEY_CURRENT_USER.ini"), QSettings::IniFormat);
    EXPECT_EQ(Ini.value(QStringLiteral("Software/Zorbels/Explorer/Recent/Count")).toInt(), 2);

    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\Zorbels\\Explorer\\Recent"), false));
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("Count")), 2);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("File0")), QStringLiteral("/tmp/A B/LibA.so"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("File9")), QString());
    EXPECT_TRUE(Reg.ValueExists(QStringLiteral("File0")));
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("File1")));
    EXPECT_EQ(Reg.ValueNames().size(), 2);
}

TEST_F(RegistryTest, ReadIntegerRaisesForMissingOrNonIntegerValues) {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
    Reg.WriteString(QStringLiteral("Text"), QStringLiteral("abc"));
    Reg.WriteString(QStringLiteral("Blank"), QStringLiteral(" 5"));
    Reg.WriteString(QStringLiteral("Hex"), QStringLiteral("0x10"));
    for (const char* Name : {"Missing", "Text", "Blank", "Hex"})
        EXPECT_EQ(ztest::Raised([&] { Reg.ReadInteger(QLatin1String(Name)); }),
                  QStringLiteral("ERegistryException: Invalid data type for '%1'").arg(QLatin1String(Name)));
    Reg.WriteInteger(QStringLiteral("Negative"), -7);
    EXPECT_EQ(Reg.ReadInteger(QStringLiteral("Negative")), -7);
}

TEST_F(RegistryTest, RootsAreSeparateFiles) {
    TRegistry User;
    ASSERT_TRUE(User.OpenKey(QStringLiteral("\\Software\\Zorbels"), true));
    User.WriteString(QStringLiteral("Path"), QStringLiteral("user"));
    User.CloseKey();
    TRegistry Machine(TRegistryRoot::LocalMachine);
    EXPECT_FALSE(Machine.OpenKey(QStringLiteral("\\Software\\Zorbels"), false));
    EXPECT_EQ(ztest::Raised([&] { Machine.ReadString(QStringLiteral("Path")); }),
              QStringLiteral("ERegistryException: No registry key is open"));
}

}  // namespace
