// The abstract dataset's rules, seen through a SQLite query: states and
// their names, reads without a record, published properties found by
// name; and the application layer's plain message and abstract error.
#include "DbTestSupport.h"

#include "Application.h"
#include "Exceptions.h"

TEST(DataSet, StatesHavePrintableNames) {
    EXPECT_EQ(DataSetStateName(dsInactive), QStringLiteral("dsInactive"));
    EXPECT_EQ(DataSetStateName(dsBrowse), QStringLiteral("dsBrowse"));
    EXPECT_EQ(DataSetStateName(dsInsert), QStringLiteral("dsInsert"));
    EXPECT_EQ(DataSetStateName(dsInternalCalc), QStringLiteral("dsInternalCalc"));
}

TEST(DataSet, SQLAndIndexNameArePublishedWithTheirKinds) {
    for (TClass C : {TClass(&TZQuery::ClassInfo()), TClass(&TZTable::ClassInfo())}) {
        const TPropInfo* Sql = C->FindProp(QStringLiteral("SQL"));
        ASSERT_NE(Sql, nullptr);
        EXPECT_EQ(Sql->PropType->Kind, tkClass);
        EXPECT_TRUE(Sql->PropType->ClassType->InheritsFrom(&TStringList::ClassInfo()));
        const TPropInfo* Index = C->FindProp(QStringLiteral("IndexName"));
        ASSERT_NE(Index, nullptr);
        EXPECT_EQ(Index->PropType->Kind, tkString);
    }
    TDbTestTarget T = SQLiteTestTarget();
    auto Q = NewDataSet<TZQuery>(T, QString());
    const TPropInfo* Sql = TZQuery::ClassInfo().FindProp(QStringLiteral("SQL"));
    auto* L = static_cast<TStringList*>(std::get<TObject*>(Sql->GetValue(Q.get())));
    L->SetText(QStringLiteral("SELECT 1 AS A"));
    EXPECT_EQ(Q->SQL()->Text().trimmed(), QStringLiteral("SELECT 1 AS A"));
}

TEST(DataSet, ReadsWithoutARecordGiveNullAndStatesFollowTheMachine) {
    TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    auto Q = NewDataSet<TZQuery>(T, QStringLiteral("SELECT OrderID, Note FROM Orders WHERE OrderID > 100"));
    EXPECT_EQ(Q->State(), dsInactive);
    EXPECT_TRUE(Q->Eof());
    Q->Open();
    EXPECT_EQ(Q->State(), dsBrowse);
    EXPECT_TRUE(Q->IsEmpty());
    EXPECT_TRUE(Q->Bof());
    EXPECT_TRUE(Q->Eof());
    EXPECT_EQ(Q->RecNo(), 0);
    EXPECT_TRUE(Q->FieldByName(QStringLiteral("OrderID"))->Value().IsNull());
    EXPECT_EQ(Q->FieldCount(), 2);
    EXPECT_EQ(Q->Fields(1)->FieldName(), QStringLiteral("Note"));
    EXPECT_THROW(Q->Fields(2), EListError);
    Q->Close();
    EXPECT_EQ(Q->State(), dsInactive);
    EXPECT_EQ(Q->FieldCount(), 0);
    TZConnection::ReleaseAll();
}

// A field's write runs its OnValidate first (a refusal changes nothing),
// then marks the dataset modified; a read answers the held row in browse
// state and the edit buffer while editing; a field without a dataset reads
// Null and refuses writes.
TEST(DataSet, FieldWritesAreValidatedFirstAndReadsFollowTheState) {
    TDbTestTarget T = SQLiteTestTarget();
    DbTestExecute(T, T.OrdersSQL);
    auto Tb = NewDataSet<TZTable>(T, QStringLiteral("Orders"));
    Tb->Open();
    ASSERT_TRUE(Tb->Locate(QStringLiteral("OrderID"), Variant(3), {}));
    TField* Note = Tb->FieldByName(QStringLiteral("Note"));
    EXPECT_TRUE(Note->Value().IsNull());
    EXPECT_EQ(Note->AsString(), QString());
    EXPECT_EQ(Tb->FieldByName(QStringLiteral("CustomerID"))->Value().ToInt64(), 3);
    EXPECT_THROW(Note->SetValue(Variant(QStringLiteral("x"))), EDatabaseError);  // not editing
    QStringList Seen;
    Note->OnValidate = TFieldNotifyEvent([&](TField* F) {
        Seen << F->FieldName() + u'=' + F->AsString() + (Tb->Modified() ? QStringLiteral("*") : QString());
        if (Seen.size() == 2) DatabaseError(QStringLiteral("refused"));
    });
    Tb->Edit();
    Note->SetValue(Variant(QStringLiteral("x")));
    EXPECT_TRUE(Tb->Modified());
    EXPECT_EQ(Note->Value().ToString(), QStringLiteral("x"));
    EXPECT_THROW(Note->SetValue(Variant(QStringLiteral("y"))), EDatabaseError);
    EXPECT_EQ(Note->AsString(), QStringLiteral("x"));
    Note->SetValue(Variant::Null());
    EXPECT_TRUE(Note->Value().IsNull());
    EXPECT_EQ(Seen, QStringList({QStringLiteral("Note="), QStringLiteral("Note=x*"), QStringLiteral("Note=x*")}));
    Note->SetValue(Variant(QStringLiteral("z")));
    Tb->Cancel();
    EXPECT_TRUE(Note->Value().IsNull());  // the held row as it was
    Note->OnValidate = nullptr;

    TField* Loose = NewInstanceOf<TField>(&TStringField::ClassInfo());
    Loose->SetFieldName(QStringLiteral("Loose"));
    EXPECT_TRUE(Loose->IsNull());
    EXPECT_TRUE(Loose->Value().IsNull());
    try {
        Loose->SetValue(Variant(QStringLiteral("x")));
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'Loose' has no dataset"));
    }
    Loose->Free();
    Tb.reset();
    TZConnection::ReleaseAll();
}

// A write keeps the checks of its field whatever the value: a read-only
// field refuses it, a float field takes a double as it is and converts
// the other kinds (or refuses them), a string field stores a number as its
// text. A field whose name is too long for the in-place compare is found
// by name as often as it is asked for, in turn with the others.
TEST(DataSet, WritesKeepTheFieldsChecksAndLongNamesAreFoundEachTime) {
    TDbTestTarget T = SQLiteTestTarget();
    const QString Long = QStringLiteral("A_Column_Name_Longer_Than_Thirty_Two");
    ASSERT_GT(Long.size(), SameCharsInPlaceMax);
    DbTestExecute(T, {QStringLiteral("DROP TABLE IF EXISTS Wide"),
                      QStringLiteral("CREATE TABLE Wide(ID INTEGER PRIMARY KEY, %1 TEXT, Amount REAL, Label TEXT)").arg(Long),
                      QStringLiteral("INSERT INTO Wide VALUES(1, 'long', 1.5, 'one')")});
    auto Tb = NewDataSet<TZTable>(T, QStringLiteral("Wide"));
    Tb->Open();
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Tb->FieldByName(Long)->AsString(), QStringLiteral("long"));
        EXPECT_EQ(Tb->FieldByName(Long), Tb->Fields(1));  // twice in a row
        EXPECT_EQ(Tb->FieldByName(QStringLiteral("Amount"))->AsFloat(), 1.5);
        EXPECT_EQ(Tb->FindField(Long), Tb->Fields(1));
    }
    TField* Amount = Tb->FieldByName(QStringLiteral("Amount"));
    TField* Label = Tb->FieldByName(QStringLiteral("Label"));
    ASSERT_TRUE(Amount->InheritsFrom(&TFloatField::ClassInfo()));
    EXPECT_THROW(Amount->SetValue(Variant(2.5)), EDatabaseError);  // not editing
    Tb->Edit();
    const struct {
        Variant In;
        Variant Out;
    } Cases[] = {{Variant(2.5), Variant(2.5)},
                 {Variant(QStringLiteral("3")), Variant(3.0)},
                 {Variant(qint32(4)), Variant(4.0)},
                 {Variant::Null(), Variant::Null()},
                 {Variant(0.75), Variant(0.75)}};
    for (const auto& C : Cases) {
        Amount->SetValue(C.In);
        const Variant V = Amount->Value();
        EXPECT_EQ(V.VarType(), C.Out.VarType()) << C.In.ToQVariant().toString().toStdString();
        if (!C.Out.IsNull()) {
            EXPECT_EQ(V.ToDouble(), C.Out.ToDouble());
        }
    }
    EXPECT_THROW(Amount->SetValue(Variant(QStringLiteral("x"))), EDatabaseError);
    EXPECT_EQ(Amount->AsFloat(), 0.75);
    Label->SetReadOnly(true);
    try {
        Label->SetValue(Variant(QStringLiteral("two")));
        ADD_FAILURE();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Field 'Label' cannot be modified"));
    }
    EXPECT_EQ(Label->AsString(), QStringLiteral("one"));
    Label->SetReadOnly(false);
    Label->SetValue(Variant(QStringLiteral("two")));
    Label->SetValue(Variant(qint32(7)));
    EXPECT_EQ(Label->Value().VarType(), varString);
    Tb->Post();
    auto Q = NewDataSet<TZQuery>(T, QStringLiteral("SELECT Amount, Label FROM Wide"));
    Q->Open();
    EXPECT_EQ(Q->Fields(0)->AsFloat(), 0.75);
    EXPECT_EQ(Q->Fields(1)->AsString(), QStringLiteral("7"));
    Q.reset();
    Tb.reset();
    TZConnection::ReleaseAll();
}

namespace {
struct TMessageRecorder final : IErrorBox {
    QStringList Messages;
    void ShowError(const QString&, const QString&) override {}
    void ShowMessage(const QString& Text) override { Messages << Text; }
};
}  // namespace

TEST(DataSet, PlainMessagesGoToTheInstalledBox) {
    TMessageRecorder R;
    Application()->SetErrorBox(&R);
    ShowMessage(QStringLiteral("Field 'X' not found"));
    Application()->SetErrorBox(nullptr);
    EXPECT_EQ(R.Messages, QStringList{QStringLiteral("Field 'X' not found")});
    try {
        AbstractError();
    } catch (const EAbstractError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Abstract Error"));
        EXPECT_EQ(E.ClassName(), QStringLiteral("EAbstractError"));
    }
}
