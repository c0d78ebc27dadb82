// Date literals follow the connection each statement runs on: a program
// that searches by date on SQLite, then on a Jet file, then on SQLite again
// sends each database its own form, read here from the statements the
// driver connection is asked to prepare. The kernel's date settings stay
// as they were.
#include "DbHooked.h"
#include "DbTestSupport.h"
#include "OrderModel.h"
#include "TestSupport.h"
#include "ZConnection.h"
#include "ZorbelFixture.h"
#include "Z_Consts.h"
#include "Z_Database.h"
#include "Z_UtilsSQL.h"

#include <QFile>

using namespace ztest;

namespace {

QStringList Prepared;  // every statement a connection was asked to prepare

class TRecordingConnection : public TDbHookedConnection {
public:
    using TDbHookedConnection::TDbHookedConnection;
    std::unique_ptr<IDbStatement> Prepare(const QString& SQL) override {
        Prepared.append(SQL);
        return TDbHookedConnection::Prepare(SQL);
    }
};

std::unique_ptr<IDbConnection> Record(std::unique_ptr<IDbConnection> Inner) {
    return std::make_unique<TRecordingConnection>(std::move(Inner));
}

class TDateDialect : public ZorbelFixture {
protected:
    void SetUp() override {
        SetDbConnectionWrapper(&Record);
        ZorbelFixture::SetUp();
    }
    void TearDown() override {
        ZorbelFixture::TearDown();
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        Z_DBConnection.clear();
        SetDbConnectionWrapper(nullptr);
    }

    // Searches Orders by OrderDate on the connection Z_DBConnection names;
    // answers the search's statement.
    QString SearchByDate(TDateTime Date) {
        Prepared.clear();
        auto* List = static_cast<TOrderList*>(NewZorbelList(&TOrderList::ClassInfo(), nullptr, nullptr));
        List->FindZorbel(QStringLiteral("OrderDate"), Variant::FromDate(Date), TZCompareOptions{coCaseSensitive});
        for (const QString& S : Prepared)
            if (S.contains(QLatin1String("ORDERDATE"), Qt::CaseInsensitive))
                return S;
        return QStringLiteral("(no statement)");
    }
};

}  // namespace

TEST_F(TDateDialect, EachConnectionGetsItsOwnDateLiterals) {
    const QChar KernelDate = ZSQL_DATE;
    const QString KernelFormat = CNVFMT_SQL_DATETIME;
    ASSERT_EQ(KernelDate, QLatin1Char('#'));
    ASSERT_EQ(KernelFormat, QStringLiteral("dd/MM/yy"));

    const TDbTestTarget SQLite = SQLiteTestTarget();
    DbTestExecute(SQLite, SQLite.OrdersSQL);
    const QString Jet = DbTestTempDir() + QStringLiteral("/nwind-dialect.mdb");
    QFile::remove(Jet);
    ASSERT_TRUE(QFile::copy(FixturesDir() + QStringLiteral("/nwind.mdb"), Jet));
    QFile::setPermissions(Jet, QFile::ReadOwner | QFile::WriteOwner);

    const TDateTime Date = EncodeDate(1996, 7, 4);
    const QString Iso = QStringLiteral("(OrderDate = '1996-07-04 00:00:00')");
    const QString Kernel = QStringLiteral("(OrderDate = #") + FormatDateTime(KernelFormat, Date) + QStringLiteral("#)");

    Z_DBConnection = SQLite.ConnectionString;
    EXPECT_TRUE(SearchByDate(Date).contains(Iso)) << Prepared.join(QLatin1Char('\n')).toStdString();
    Z_DBConnection = Jet;
    EXPECT_TRUE(SearchByDate(Date).contains(Kernel)) << Prepared.join(QLatin1Char('\n')).toStdString();
    Z_DBConnection = SQLite.ConnectionString;
    EXPECT_TRUE(SearchByDate(Date).contains(Iso)) << Prepared.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(ZSQL_DATE, KernelDate);
    EXPECT_EQ(CNVFMT_SQL_DATETIME, KernelFormat);
}
