// Tests of TMemoLines, the lines of a plain-text edit as a TStrings.
#include "MemoLines.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace {

// Lines are joined with '|', so an empty line shows as nothing between two bars.
QString Lines(const TStrings* L) {
    QStringList R;
    for (int I = 0; I < L->Count(); ++I)
        R.append(L->Get(I));
    return R.join(QLatin1Char('|'));
}

TEST(MemoLines, EditsAtEveryPlace) {
    QPlainTextEdit Edit;
    TMemoLines* L = new TMemoLines(&Edit);
    EXPECT_EQ(L->Count(), 0);
    L->Add(QStringLiteral("b"));
    L->Add(QStringLiteral("d"));
    L->Insert(0, QStringLiteral("a"));
    L->Insert(2, QStringLiteral("c"));
    EXPECT_EQ(Lines(L), QStringLiteral("a|b|c|d"));
    // The edit holds the lines joined by "\n", with no trailing newline.
    EXPECT_EQ(Edit.toPlainText(), QStringLiteral("a\nb\nc\nd"));
    L->Put(1, QStringLiteral("B"));
    L->Delete(3);
    EXPECT_EQ(Lines(L), QStringLiteral("a|B|c"));
    L->Delete(0);
    EXPECT_EQ(Lines(L), QStringLiteral("B|c"));
    L->Delete(1);
    L->Delete(0);
    EXPECT_EQ(L->Count(), 0);
    // Text with an embedded newline is split inside the edit, so a single Add here yields two
    // lines, the first one empty.
    L->Add(QStringLiteral("\nafter an empty line"));
    EXPECT_EQ(Lines(L), QStringLiteral("|after an empty line"));
    // Out-of-range access raises instead of answering empty text.
    EXPECT_FALSE(ztest::Raised([&] { L->Get(5); }).isEmpty());
    EXPECT_FALSE(ztest::Raised([&] { L->Delete(-1); }).isEmpty());
    L->Clear();
    EXPECT_EQ(L->Count(), 0);
    L->Free();
}

}  // namespace
