// Tests of the debug report: line bodies, formats, the switch, reading and
// copying the buffer.
#include "Classes.h"
#include "Exceptions.h"
#include "Z_Consts.h"
#include "Z_Debug.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class TFoo : public TObject {
    Z_DECLARE_CLASS(TFoo, TObject)
};
Z_IMPLEMENT_CLASS_INLINE(TFoo) {}

TFoo* NewFoo() { return static_cast<TFoo*>(TFoo::ClassInfo().NewInstance()); }

// Index -1 reads the newest line. On an empty buffer it raises EListError "List index out of
// bounds (-1)", as ReadingAndCopying checks.
QString Newest() {
    QString S;
    DbgReports(S, -1);
    return S;
}

// The newest line without its tick count and blank.
QString NewestWithoutTick() {
    // Each line starts with a tick count and a blank. When they are missing, the expectation fails
    // and capturedLength is 0, so the whole line comes back.
    static const QRegularExpression Tick(QStringLiteral("^\\d+ "));
    QString S = Newest();
    const auto M = Tick.match(S);
    EXPECT_TRUE(M.hasMatch()) << S.toStdString();
    return S.mid(M.capturedLength());
}

class DebugReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Switching reports on writes lines of its own, so the buffer is cleared after switching
        // and each test starts with a count of 0. TearDown restores both formats, because tests
        // assign them.
        DbgReports(true);
        DbgReportsClear();
        Foo = NewFoo();
    }
    void TearDown() override {
        Foo->Free();
        Z_DEBUG_MESSAGE = QStringLiteral("%s");
        Z_DEBUG_CLASSMESSAGE = QStringLiteral("%s: %s");
        DbgReports(true);
    }
    TFoo* Foo = nullptr;
};

}  // namespace

TEST_F(DebugReport, LineBodiesByForm) {
    const QString P = QStringLiteral("Zorbels®: ");
    struct Case {
        std::function<void()> Write;
        QString Expected;
    };
    // Each case writes exactly one line. A blank position counts as none, but ' Save ' is kept
    // with its spaces. Empty or blank text becomes "(pass)". Text without arguments, such as
    // "100%", is not formatted. Too few arguments keep the raw text and append a format error.
    const std::vector<Case> Cases = {
        {[&] { DbgReport(Foo, QStringLiteral("x")); }, P + "TFoo: x"},
        {[&] { DbgReport(Foo, QStringLiteral("x"), QStringLiteral("Load")); }, P + "TFoo at 'Load': x"},
        {[&] { DbgReport(Foo, QStringLiteral("x"), QStringLiteral("   ")); }, P + "TFoo: x"},
        {[&] { DbgReport(Foo, QStringLiteral("%s=%d"), QStringLiteral(" Save "), {QStringLiteral("n"), 3}); },
         P + "TFoo at ' Save ': n=3"},
        {[&] { DbgReport(Foo, QStringLiteral("%d rows"), {7}); }, P + "TFoo: 7 rows"},
        {[] { DbgReport(QStringLiteral("x"), QStringLiteral("Pos")); }, P + "at 'Pos': x"},
        {[] { DbgReport(QStringLiteral("%s!"), QStringLiteral("Pos"), {QStringLiteral("y")}); }, P + "at 'Pos': y!"},
        {[] { DbgReport(QStringLiteral("plain")); }, P + "plain"},
        {[] { DbgReport(QString()); }, P + "(pass)"},
        {[] { DbgReport(QStringLiteral("   ")); }, P + "(pass)"},
        {[] { DbgReport(QStringLiteral("100%")); }, P + "100%"},
        {[] { DbgReport(QStringLiteral("%s and %s"), {QStringLiteral("a")}); },
         P + "%s and %s [format error: Format '%s and %s' invalid or incompatible with argument]"},
    };
    for (const Case& C : Cases) {
        C.Write();
        EXPECT_EQ(NewestWithoutTick(), C.Expected);
    }
    EXPECT_EQ(DbgReportsCount(), static_cast<int>(Cases.size()));
}

TEST_F(DebugReport, UserEditedFormats) {
    // With three specifiers the class format no longer fits its two arguments. The line then
    // carries an error text instead, while the positional class format still works.
    Z_DEBUG_CLASSMESSAGE = QStringLiteral("%s %s %s");
    DbgReport(Foo, QStringLiteral("x"));
    EXPECT_EQ(NewestWithoutTick(), "Invalid (number of) specifiers in Z_DEBUG_MESSAGExxx");
    DbgReport(Foo, QStringLiteral("x"), QStringLiteral("Pos"));  // other format untouched
    EXPECT_EQ(NewestWithoutTick(), "Zorbels®: TFoo at 'Pos': x");

    // With Z_DEBUG_MESSAGE empty, the text is written as it stands after the prefix, and "%d"
    // stays unformatted.
    Z_DEBUG_MESSAGE.clear();
    DbgReport(QStringLiteral("as it stands %d"));
    EXPECT_EQ(NewestWithoutTick(), "Zorbels®: as it stands %d");
}

TEST_F(DebugReport, SwitchWritesItsOwnLines) {
    // Switching off writes "turned off" before silencing. Later reports and a repeated off add
    // nothing.
    DbgReports(false);
    EXPECT_FALSE(DbgReports());
    EXPECT_EQ(NewestWithoutTick(), "Zorbels®: Debuginformation turned off");
    const int Count = DbgReportsCount();
    DbgReport(QStringLiteral("silent"));
    DbgReports(false);  // off to off writes nothing
    EXPECT_EQ(DbgReportsCount(), Count);

    DbgReports(true);
    EXPECT_EQ(DbgReportsCount(), Count + 1);
    EXPECT_EQ(NewestWithoutTick(), "Zorbels®: Debuginformation turned on");

    // On to on writes the off and the on line, so two more than before.
    DbgReports(true);  // on to on writes both lines
    EXPECT_EQ(DbgReportsCount(), Count + 3);
}

TEST_F(DebugReport, ReadingAndCopying) {
    EXPECT_THROW(Newest(), EListError);
    try {
        Newest();
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), "List index out of bounds (-1)");
    }
    for (int I = 1; I <= 5; ++I) DbgReport(QStringLiteral("line %d"), {I});
    QString S;
    // Index 0 is the oldest line. Index 5 equals the count of five lines and raises.
    DbgReports(S, 0);
    EXPECT_TRUE(S.endsWith("line 1"));
    EXPECT_TRUE(Newest().endsWith("line 5"));
    EXPECT_THROW(DbgReports(S, 5), EListError);

    TStringList* Lines = new TStringList;
    Lines->Add(QStringLiteral("kept?"));
    // The arguments are buffer, count, append and start. Here it takes two lines from 0 and
    // replaces "kept?" because append is false.
    DbgReports(Lines, 2, false, 0);
    ASSERT_EQ(Lines->Count(), 2);
    EXPECT_TRUE(Lines->Get(0).endsWith("line 1"));
    EXPECT_TRUE(Lines->Get(1).endsWith("line 2"));

    DbgReports(Lines, 0, true, 3);
    ASSERT_EQ(Lines->Count(), 4);
    EXPECT_TRUE(Lines->Get(2).endsWith("line 4"));
    EXPECT_TRUE(Lines->Get(3).endsWith("line 5"));

    // A start of 0x80000000 does not fit an int and raises ERangeError, not an index error.
    EXPECT_THROW(DbgReports(Lines, 0, true, 0x80000000u), ERangeError);
    Lines->Free();

    // A null buffer does not raise. It writes a line saying so.
    DbgReports(nullptr, 0, false, 0);
    EXPECT_TRUE(Newest().endsWith("DbgReports queried without buffer"));

    DbgReportsClear();
    EXPECT_EQ(DbgReportsCount(), 0);
}

// Lines keep their numbers over clears: a reader holding a number gets
// every line written after it once, whatever was cleared meanwhile.
TEST_F(DebugReport, TakingByNumberOverClears) {
    // Numbering continues across clears, so the first number need not be 0 even though the buffer
    // is empty.
    const qint64 First = DbgReportsFirstIndex();
    EXPECT_EQ(DbgReportsCount(), 0);
    TStringList* Lines = new TStringList;
    qint64 Next = 0;
    // A Next below the first number jumps forward to it. Nothing is taken.
    DbgReportsTake(Lines, Next);
    EXPECT_EQ(Next, First);
    EXPECT_EQ(Lines->Count(), 0);

    for (int I = 1; I <= 3; ++I) DbgReport(QStringLiteral("line %d"), {I});
    DbgReportsTake(Lines, Next);
    ASSERT_EQ(Lines->Count(), 3);
    EXPECT_EQ(Next, First + 3);

    const struct {
        const char* What;
        int Written;      // lines written after the last take
        int ClearFirst;   // then DbgReportsClearFirst with this count (-1: DbgReportsClear)
        int Later;        // lines written after the clear
        int Expected;     // lines the next take appends
    } Cases[] = {
        {"clear, then four lines", 0, -1, 4, 4},
        {"two untaken lines cleared, then one", 2, -1, 1, 1},
        {"taken lines partly cleared", 2, 1, 1, 3},
        {"more cleared than buffered", 1, 100, 2, 2},
    };
    for (const auto& C : Cases) {
        for (int I = 0; I < C.Written; ++I) DbgReport(QStringLiteral("before"));
        const qint64 FirstBefore = DbgReportsFirstIndex();
        if (C.ClearFirst < 0) DbgReportsClear(); else DbgReportsClearFirst(C.ClearFirst);
        EXPECT_GE(DbgReportsFirstIndex(), FirstBefore) << C.What;
        for (int I = 0; I < C.Later; ++I) DbgReport(QStringLiteral("after"));
        const int Had = Lines->Count();
        DbgReportsTake(Lines, Next);
        EXPECT_EQ(Lines->Count() - Had, C.Expected) << C.What;
        // After a take, Next is one past the newest line's number.
        EXPECT_EQ(Next, DbgReportsFirstIndex() + DbgReportsCount()) << C.What;
    }
    Lines->Free();
    DbgReportsTake(nullptr, Next);
    EXPECT_TRUE(Newest().endsWith("DbgReports queried without buffer"));
}
