// Tests of the kernel's settings variables, formats, tables and texts.
#include "Classes.h"
#include "SysUtils.h"
#include "Z_Consts.h"

#include <gtest/gtest.h>

// Checks that the settings variables hold their startup values before any test changes them. The
// close action is also expected to take four bytes, which fixes its storage size.
TEST(Z_Consts, DefaultsAfterStartup) {
    EXPECT_EQ(Z_EXPIRATIONTIMEMS, 30000u);
    EXPECT_EQ(Z_CACHEMINSIZE, 100);
    EXPECT_EQ(Z_CACHEMAXSIZE, 1000);
    EXPECT_TRUE(Z_DEFAULTREADAHEAD);
    EXPECT_EQ(Z_LIBRARYCLOSEACTION, lcaSaveChanges);
    EXPECT_EQ(Z_LIST_MINCAPACITY, 25);
    EXPECT_EQ(sizeof(Z_LIBRARYCLOSEACTION), 4u);

    // The date and date-time formats are expected to be the same day-month-year text, and neither
    // includes a time part.
    EXPECT_EQ(CNVFMT_DATETOSTR, "d MMMM, yyyy");
    EXPECT_EQ(CNVFMT_DATETIMETOSTR, "d MMMM, yyyy");
    EXPECT_EQ(CNVFMT_TIMETOSTR, "hh:mm:ss");
    EXPECT_EQ(CNVFMT_CURRTOSTR, "#,###,###,###,###,##0.00");
    EXPECT_EQ(CNVFMT_TRUETOSTR, "Yes");
    EXPECT_EQ(CNVFMT_FALSETOSTR, "No");
    EXPECT_EQ(CNVFMT_SQL_DATETIME, "dd/MM/yy");
    EXPECT_EQ(TEXT_NODATE, "(unknown)");
    // The debug formats take one, two or three %s arguments; where they appear, they come in the
    // order class name, position, message.
    EXPECT_EQ(Z_DEBUG_MESSAGE, "%s");
    EXPECT_EQ(Z_DEBUG_POSMESSAGE, "at '%s': %s");
    EXPECT_EQ(Z_DEBUG_CLASSMESSAGE, "%s: %s");
    EXPECT_EQ(Z_DEBUG_CLASSPOSMESSAGE, "%s at '%s': %s");
}

// Expects 26 entries in a fixed order. Entry 24 is the true text in lower case, so "yes" appears
// twice, and "y" follows it.
TEST(Z_Consts, TrueWordListHoldsTheFixedWordsThenTheTrueText) {
    const QStringList Expected = {
        "yes", "true", "t", "1", "plus", "+", "sure", "of course", "naturally", "positive",
        "affirmative", "real", "yep", "course", "j", "ja", "jawel", "zeker", "natuurlijk",
        "tuurlijk", "wel", "waar", "echt", "reeel", "yes", "y"};
    ASSERT_NE(CNVFMT_BOOLTRUE, nullptr);
    // ASSERT rather than EXPECT, so a list of another size stops the test before Get is called
    // with the indexes below.
    ASSERT_EQ(CNVFMT_BOOLTRUE->Count(), 26);
    for (int I = 0; I < Expected.size(); ++I) EXPECT_EQ(CNVFMT_BOOLTRUE->Get(I), Expected[I]) << I;

    // Changing the true text later leaves the list alone.
    const QString Saved = CNVFMT_TRUETOSTR;
    // After the true text becomes "Ja", the count stays 26 and the last entry stays "y", so the
    // list is not rebuilt from the variable.
    CNVFMT_TRUETOSTR = QStringLiteral("Ja");
    EXPECT_EQ(CNVFMT_BOOLTRUE->Count(), 26);
    EXPECT_EQ(CNVFMT_BOOLTRUE->Get(25), "y");
    // Restored so that later tests in the same process see the startup value.
    CNVFMT_TRUETOSTR = Saved;
}

TEST(Z_Consts, TablesAndTextsAsTheyStand) {
    EXPECT_EQ(FieldTypeCount, 30);
    // String and fixed-char fields default to 255, small and large integers to their byte widths 2
    // and 8, and memo and dataset fields to 0.
    EXPECT_EQ(DefaultFieldSizes[ftString], 255);
    EXPECT_EQ(DefaultFieldSizes[ftSmallint], 2);
    EXPECT_EQ(DefaultFieldSizes[ftLargeint], 8);
    EXPECT_EQ(DefaultFieldSizes[ftFixedChar], 255);
    EXPECT_EQ(DefaultFieldSizes[ftMemo], 0);
    EXPECT_EQ(DefaultFieldSizes[ftDataSet], 0);

    EXPECT_EQ(CnvFmtCountSize, 33);
    // Each count word is compared character for character, exactly as the table spells it.
    EXPECT_STREQ(CNVFMT_COUNT[cEightteen], "eightteen");
    EXPECT_STREQ(CNVFMT_COUNT[cFourty], "fourty");
    EXPECT_STREQ(CNVFMT_COUNT[Thousand], "thousand");
    EXPECT_STREQ(CNVFMT_COUNT[cMillion], "million");

    EXPECT_STREQ(RS_CERROR_CLASSTYPEASSIGNED, "Classtype of Cache object alreaddy assigned");
    // Format fills each %s from the list in order; here the class name prefixes the message.
    EXPECT_EQ(Format(RS_ERROR_PREPAREFAIL, {QStringLiteral("TCustomer")}),
              "TCustomer: Preparing the dataset failed. See debugoutput for possible reason");
    // The save-close error ends with CR LF, so several of them appended together form separate
    // lines.
    EXPECT_EQ(Format(RSF_ERROR_SAVECLOSEERROR, {QStringLiteral("A"), QStringLiteral("b")}), "A: b\r\n");
    EXPECT_EQ(Format(RSF_UERROR_VVEXISTS, {QStringLiteral("T"), QStringLiteral("v")}),
              "T: Value (\"v\") cannot be added because it is virtual");
}
