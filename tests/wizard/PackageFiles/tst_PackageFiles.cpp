// Tests of the package files: the file-name check and the overwrite
// question (a real message box, answered by a recording dialog runner),
// the ".dpk", ".dof" and ".res" texts, and the base unit.
#include "WizardTestSupport.h"
#include "uUnitStruct.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
// Every file written by the wizard must end with CR LF. The final one is chopped before splitting,
// so the last line does not come back as an extra empty string.
QStringList ReadLines(const QString& Path) {
    QString S = QString::fromUtf8(ReadAll(Path));
    EXPECT_TRUE(S.endsWith(QStringLiteral("\r\n")));
    S.chop(2);
    return S.split(QStringLiteral("\r\n"));
}

// Records each box shown and answers with Answer.
class TRecordingDialogs : public IWizardDialogs {
public:
    // The box is only inspected, never shown, so no event loop or user is needed; the button codes
    // follow QMessageBox.
    int Exec(QMessageBox& Box) override {
        Texts << Box.text();
        Titles << Box.windowTitle();
        QStringList Captions;
        for (QAbstractButton* B : Box.buttons())
            Captions << B->text();
        Buttons << Captions;
        return Answer;
    }
    QStringList Texts;
    QStringList Titles;
    QList<QStringList> Buttons;
    // Cancel is the answer for any test that does not set one.
    int Answer = QMessageBox::Cancel;
};

class PackageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The wizard's boxes go to the recorder. TearDown removes it again, so no later code
        // reaches a destroyed fixture member.
        SetWizardDialogs(&FDialogs);
    }
    void TearDown() override { SetWizardDialogs(nullptr); }
    QString Path(const QString& Name) const { return FDir.filePath(Name); }
    void Touch(const QString& Name) const {
        QFile F(Path(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The content "old" lets a test tell a file that was left alone from one that was
        // rewritten.
        F.write("old");
    }
    QTemporaryDir FDir;
    TRecordingDialogs FDialogs;
};

TEST_F(PackageFilesTest, InvalidNamesAreRefused) {
    // A name whose base, once the extension is removed, is not an identifier gives 2: here a
    // space, and below a second dot.
    EXPECT_EQ(CheckPackageFiles(Path(QStringLiteral("my shop.dpk"))), 2);
    ASSERT_EQ(FDialogs.Texts.size(), 1);
    EXPECT_EQ(FDialogs.Texts[0],
              QStringLiteral("This filename cannot be used, because without the extension it would result in saving "
                             "the files with an invalid identifier (my shop). Press OK to specify another filename that "
                             "conforms to the rules for valid identifiers."));
    // In the language of the Wizard's other boxes.
    EXPECT_EQ(FDialogs.Titles[0], QStringLiteral("Waarschuwing"));
    EXPECT_EQ(CheckPackageFiles(Path(QStringLiteral("a.b.dpk"))), 2);
    EXPECT_TRUE(FDialogs.Texts[1].contains(QStringLiteral("(a.b)")));
}

TEST_F(PackageFilesTest, NoExistingFilesNoQuestion) {
    // When none of the package files exist, the answer is 0 and no box is shown.
    EXPECT_EQ(CheckPackageFiles(Path(QStringLiteral("x.dpk"))), 0);
    EXPECT_TRUE(FDialogs.Texts.isEmpty());
}

TEST_F(PackageFilesTest, ExistingFilesAreListedAndTheAnswerCounts) {
    Touch(QStringLiteral("x.dpk"));
    Touch(QStringLiteral("x.dof"));
    Touch(QStringLiteral("x.res"));
    const std::pair<int, int> Answers[] = {
        {QMessageBox::Yes, 0}, {QMessageBox::No, 1}, {QMessageBox::Cancel, -1}, {QMessageBox::Ok, 0}};
    for (const auto& [Button, Result] : Answers) {
        FDialogs.Answer = Button;
        EXPECT_EQ(CheckPackageFiles(Path(QStringLiteral("x.dpk"))), Result);
    }
    const QString Q = QStringLiteral("\"");
    // The existing files are listed quoted, with commas between them and "and" before the last
    // one.
    EXPECT_EQ(FDialogs.Texts[0],
              QStringLiteral("The Wizard creates a number of files, of which the files ") + Q + Path("x.dpk") + Q +
                  QStringLiteral(", ") + Q + Path("x.dof") + Q + QStringLiteral(" and ") + Q + Path("x.res") + Q +
                  QStringLiteral(" already exist. You may want only the \"x_classes.cpp\" C++ unit replaced because "
                                 "its the only one realy changing when the database changes. Please select one of the "
                                 "following options."));
    EXPECT_EQ(FDialogs.Titles[0], QStringLiteral("Informatie"));
    QStringList Captions = FDialogs.Buttons[0];
    // Sorted, so the check does not depend on the order in which buttons() returns them.
    Captions.sort();
    EXPECT_EQ(Captions, QStringList({"&Cancel", "&Replace \"x_classes.cpp\"", "Replace &All"}));
}

TEST_F(PackageFilesTest, PackageTexts) {
    // With ReplaceAll true, the .dpk, .dof and .res are all written. The TBDEZorbel base picks the
    // _bde requirement.
    WritePackageFiles(Path(QStringLiteral("nwind.dpk")), QStringLiteral("nwind.mdb"), QStringLiteral("TBDEZorbel"), true);
    const QStringList Dpk = ReadLines(Path(QStringLiteral("nwind.dpk")));
    EXPECT_EQ(Dpk.first(), QStringLiteral("package nwind;"));
    const QStringList Tail = Dpk.mid(Dpk.indexOf(QString::fromUtf8("{$DESCRIPTION 'Zorbels® Class Model for [nwind.mdb]'}")));
    EXPECT_EQ(Tail, QStringList({QString::fromUtf8("{$DESCRIPTION 'Zorbels® Class Model for [nwind.mdb]'}"),
                                 "{$IMPLICITBUILD OFF}", "", "requires", "  Zorbels5,", "  Vcl50,", "  Vcldb50,", "",
                                 "  Zorbels5_bde;", "", "contains", "  nwind_base in 'nwind_base.cpp',",
                                 "  nwind_classes in 'nwind_classes.cpp';", "", "end."}));
    const QString Dir = QDir(FDir.path()).absolutePath();
    // Every output folder in the .dof is the absolute package folder.
    EXPECT_EQ(ReadLines(Path(QStringLiteral("nwind.dof"))),
              QStringList({"[Directories]", "OutputDir=" + Dir, "UnitOutputDir=" + Dir, "PackageDLLOutputDir=" + Dir,
                           "PackageDCPOutputDir=" + Dir}));
    // The .res content is a fixed 32-byte block.
    EXPECT_EQ(ReadAll(Path(QStringLiteral("nwind.res"))).toHex(),
              QByteArray("00000000" "20000000" "ffff0000" "ffff0000" "00000000" "00000000" "00000000" "00000000"));

    // Only missing files are written without ReplaceAll; the ODBC password
    // never reaches the file.
    Touch(QStringLiteral("o.dof"));
    // With ReplaceAll false, only missing files are written. The password part is dropped from the
    // description, so "ODBC;DSN=x;UID=u;PWD=s'ecret" is shown as "[ODBC;DSN=x;UID=u]".
    WritePackageFiles(Path(QStringLiteral("o.dpk")), QStringLiteral("ODBC;DSN=x;UID=u;PWD=s'ecret"),
                      QStringLiteral("TADOZorbel"), false);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("o.dof"))), QByteArray("old"));
    const QByteArray O = ReadAll(Path(QStringLiteral("o.dpk")));
    EXPECT_FALSE(O.contains("PWD"));
    EXPECT_FALSE(O.contains("ecret"));
    EXPECT_TRUE(O.contains("[ODBC;DSN=x;UID=u]"));
    EXPECT_TRUE(O.contains("  Zorbels5_ado;"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("o.res"))).size(), 32);
    // The folder does not exist, so creating the file raises. "EFCreateError" is 13 characters
    // long, so left(13) compares only the class name.
    EXPECT_EQ(ztest::Raised([&] {
                  WritePackageFiles(Path(QStringLiteral("missing/p.dpk")), QString(), QStringLiteral("TBDEZorbel"), true);
              }).left(13),
              QStringLiteral("EFCreateError"));
}

TEST_F(PackageFilesTest, BaseUnit) {
    // The unit names and the connection name come from the .dpk name: nwind.dpk gives
    // nwind_base.h/.cpp and connection "nwind".
    WriteBaseUnit(Path(QStringLiteral("nwind.dpk")), QStringLiteral("TBDEZorbel"));
    const QStringList H = ReadLines(Path(QStringLiteral("nwind_base.h")));
    const QStringList Cpp = ReadLines(Path(QStringLiteral("nwind_base.cpp")));
    EXPECT_EQ(H.first(), QStringLiteral("#pragma once"));
    EXPECT_TRUE(H.contains(QStringLiteral("#include \"Z_BDE.h\"")));
    EXPECT_TRUE(H.contains(QStringLiteral("  class TBaseZorbel : public TBDEZorbel {")));
    EXPECT_TRUE(H.contains(QStringLiteral("  class TBaseZorbelList : public TBDEZorbelList {")));
    EXPECT_TRUE(H.contains(QStringLiteral("  /*: Baseclass for all zorbel's in this library. Use this class to introduce")));
    EXPECT_EQ(Cpp.first(), QStringLiteral("#include \"nwind_base.h\""));
    EXPECT_TRUE(Cpp.contains(QStringLiteral("  Z_DBConnection = QStringView(QStringLiteral(\"nwind\")).toString();")));
    // User name and password are written as empty strings, never taken from the database name.
    EXPECT_TRUE(Cpp.contains(QStringLiteral("  Z_DBUsername = QString();")));
    EXPECT_TRUE(Cpp.contains(QStringLiteral("  Z_DBPassword = QString();")));
    EXPECT_TRUE(Cpp.contains(QStringLiteral(
        "      DbgReport(QStringLiteral(\"%s.%s: Exception while activating dataset:\\r\\n%s: %s\"), "
        "{ClassName(), QStringLiteral(\"PrepareData\"), E.ClassName(), E.Message()});")));
}

}  // namespace
