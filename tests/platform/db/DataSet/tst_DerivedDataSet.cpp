// A dataset of its own over an array of integers: what a descendant has to
// supply (the Internal operations and the two value operations) and the
// cursor, state and editing rules TDataSet keeps for every descendant.
#include "DataSet.h"
#include "Exceptions.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class TArraySet : public TDataSet {
public:
    std::vector<int> Rows;
    int Buffer = 0;
    int Fetches = 0;  // InternalSeek calls that had to reach a row

    bool GetFieldData(const TField*, Variant& Value) const override {
        if (State() == dsEdit || State() == dsInsert) {
            Value = Variant(Buffer);
            return true;
        }
        const int R = CurrentRecNo();
        if (R < 1) return false;
        Value = Variant(Rows[size_t(R - 1)]);
        return true;
    }
    void SetFieldData(TField*, const Variant& Value) override { Buffer = Value.ToInteger(); }
    bool CanModify() const override { return true; }

protected:
    void InternalOpen() override { AddField(QStringLiteral("N"), ftInteger, 0, false); }
    void InternalClose() override {}
    bool InternalSeek(int RecNo) override {
        ++Fetches;
        return RecNo >= 1 && RecNo <= int(Rows.size());
    }
    int InternalRecordCount() override { return int(Rows.size()); }
    void InternalEdit() override { Buffer = Rows[size_t(CurrentRecNo() - 1)]; }
    void InternalInsert() override { Buffer = 0; }
    int InternalPost(bool Inserting) override {
        if (Buffer < 0) throw EDatabaseError(QStringLiteral("negative"));
        if (Inserting) {
            Rows.push_back(Buffer);
            return int(Rows.size());
        }
        Rows[size_t(CurrentRecNo() - 1)] = Buffer;
        return CurrentRecNo();
    }
    void InternalDelete() override { Rows.erase(Rows.begin() + (CurrentRecNo() - 1)); }
};

TOwnedPtr<TArraySet> NewSet(std::vector<int> Rows) {
    TOwnedPtr<TArraySet> S(new TArraySet);
    S->Create(nullptr);
    S->Rows = std::move(Rows);
    return S;
}

int Current(TDataSet& S) { return S.FieldByName(QStringLiteral("n"))->Value().ToInteger(); }

}  // namespace

TEST(DerivedDataSet, OpenReadsNoRecordAndTheCursorFollowsTheClassicRules) {
    auto S = NewSet({10, 20, 30});
    S->Open();
    EXPECT_EQ(S->Fetches, 0);
    EXPECT_TRUE(S->Bof());
    EXPECT_FALSE(S->Eof());
    EXPECT_EQ(Current(*S), 10);
    S->Prior();
    EXPECT_TRUE(S->Bof());
    EXPECT_EQ(S->MoveBy(5), 2);
    EXPECT_TRUE(S->Eof());
    EXPECT_EQ(Current(*S), 30);
    S->SetRecNo(2);
    EXPECT_EQ(Current(*S), 20);
    EXPECT_FALSE(S->Bof() || S->Eof());
    S->SetRecNo(9);  // out of range: stays
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_TRUE(S->Locate(QStringLiteral("N"), Variant(30), {}));
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_FALSE(S->Locate(QStringLiteral("N"), Variant(99), {}));
    EXPECT_EQ(S->RecNo(), 3);
}

TEST(DerivedDataSet, EditingKeepsItsStateUntilPostOrCancel) {
    auto S = NewSet({10, 20});
    S->Open();
    TField* N = S->FieldByName(QStringLiteral("N"));
    EXPECT_THROW(N->SetValue(Variant(1)), EDatabaseError);  // not editing
    S->Edit();
    N->SetValue(Variant(-1));
    EXPECT_THROW(S->Post(), EDatabaseError);
    EXPECT_EQ(S->State(), dsEdit);  // the failed post lost nothing
    EXPECT_EQ(N->Value().ToInteger(), -1);
    for (auto Move : {&TDataSet::First, &TDataSet::Last, &TDataSet::Next, &TDataSet::Prior, &TDataSet::Refresh,
                      &TDataSet::Append, &TDataSet::Delete})
        EXPECT_THROW((S.get()->*Move)(), EDatabaseError);
    EXPECT_EQ(S->Rows, (std::vector<int>{10, 20}));
    S->Cancel();
    EXPECT_EQ(S->State(), dsBrowse);
    S->Append();
    EXPECT_FALSE(S->IsEmpty());
    N->SetValue(Variant(30));
    S->Post();
    EXPECT_EQ(S->RecNo(), 3);
    EXPECT_EQ(Current(*S), 30);
    S->Delete();
    EXPECT_EQ(S->RecNo(), 2);
    EXPECT_TRUE(S->Eof());
    S->First();
    S->Delete();
    S->Delete();
    EXPECT_TRUE(S->IsEmpty());
    EXPECT_TRUE(N->Value().IsNull());
    EXPECT_THROW(S->Delete(), EDatabaseError);
    S->Edit();  // on an empty dataset: a new record
    EXPECT_EQ(S->State(), dsInsert);
    S->Close();  // closing drops the edit
    EXPECT_EQ(S->State(), dsInactive);
}
