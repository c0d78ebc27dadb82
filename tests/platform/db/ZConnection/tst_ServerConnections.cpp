// TZConnection on the servers: the ODBC forms of a connection string, and
// the sign-ins whose password shows up in no message and no debug line,
// in every form a driver takes a password.
#include "DbTestSupport.h"

#include "ConnectionPasswordCases.h"

#include "Exceptions.h"
#include "OdbcTestSetup.h"
#include "PgTestServer.h"
#include "ZConnection.h"
#include "Z_Database.h"

#include <QDir>
#include <QFile>

#include <QLoggingCategory>
#include <QStringList>

namespace {

// The debug lines written while an instance lives (category zorbels.db on).
class TCapturedDebugLines {
public:
    TCapturedDebugLines() {
        Lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("zorbels.db.debug=true"));
        FPrevious = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& Msg) { Lines() << Msg; });
    }
    ~TCapturedDebugLines() {
        qInstallMessageHandler(FPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList& Lines() {
        static QStringList L;
        return L;
    }

private:
    QtMessageHandler FPrevious = nullptr;
};

// Opens "SELECT 1 AS A" over the connection and returns A.
qint64 SelectOne(const QString& ConnectionString, const QString& User, const QString& Password) {
    TDbTestTarget T;
    T.ConnectionString = ConnectionString;
    T.UserName = User;
    T.Password = Password;
    auto Q = NewDataSet<TZQuery>(T, QStringLiteral("SELECT 1 AS A"));
    Q->Open();
    return Q->FieldByName(QStringLiteral("a"))->Value().ToInt64();
}

}  // namespace

TEST(ZConnectionServers, OdbcFormsOpenThroughOdbc) {
    ZTEST_REQUIRE_ODBC();
    ZTEST_REQUIRE_PG();
    struct Case {
        const char* Text;
        bool Pg;
    } Cases[] = {{"DSN=zsqlite", false}, {"zsqlite", false}, {"ODBC;DSN=zpg", true}};
    for (const Case& C : Cases) {
        const QString User = C.Pg ? PgTestServer()->User() : QString();
        const QString Password = C.Pg ? PgTestServer()->Password() : QString();
        const QString Text = QString::fromLatin1(C.Text);
        EXPECT_EQ(TZConnection::Get(Text, User, Password)->Backend(), TDbBackend::ODBC) << C.Text;
        EXPECT_EQ(SelectOne(Text, User, Password), 1) << C.Text;
        EXPECT_EQ(TZConnection::Get(Text, User, Password)->Db().BackendName(), QStringLiteral("ODBC")) << C.Text;
    }
    TZConnection::ReleaseAll();
}

TEST(ZConnectionServers, PostgreSQLPasswordStaysSecret) {
    ZTEST_REQUIRE_PG();
    const QString Conn = PgTestServer()->ConnectionString(QStringLiteral("postgres"));
    const QString Wrong = QStringLiteral("Wrong-") + PgTestServer()->Password().left(6);
    {
        TCapturedDebugLines Debug;
        try {
            SelectOne(Conn, PgTestServer()->User(), Wrong);
            ADD_FAILURE() << "signed in with a wrong password";
        } catch (const EDatabaseError& E) {
            EXPECT_TRUE(E.Message().contains(QStringLiteral("password authentication failed for user \"zorbels\"")))
                << E.Message().toStdString();
            EXPECT_FALSE(E.Message().contains(Wrong));
        }
        EXPECT_EQ(SelectOne(Conn, PgTestServer()->User(), PgTestServer()->Password()), 1);
        TZConnection::ReleaseAll();
        EXPECT_FALSE(TCapturedDebugLines::Lines().isEmpty());
        for (const QString& Line : TCapturedDebugLines::Lines()) {
            EXPECT_FALSE(Line.contains(Wrong)) << Line.toStdString();
            EXPECT_FALSE(Line.contains(PgTestServer()->Password())) << Line.toStdString();
        }
    }
}

// Each form of the password table, against the real PostgreSQL server,
// unixODBC over SQLite and a SQLite file: once where the driver signs in
// and once where the connect fails. Neither the "Connecting to" line, nor
// the exception, nor the display string shows a piece of the password.
TEST(ZConnectionServers, NoPasswordFormShowsInADebugLineOrAnError) {
    ZTEST_REQUIRE_ODBC();
    ZTEST_REQUIRE_PG();
    const QString Dir = DbTestTempDir() + QStringLiteral("/pw");
    ASSERT_TRUE(QDir().mkpath(Dir));
    QFile File(Dir + QStringLiteral("/pw.db"));  // an empty file is an empty SQLite database
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    PgTestServer()->Execute(QStringLiteral("postgres"),
                            {QStringLiteral("DROP ROLE IF EXISTS zpw"), QStringLiteral("CREATE ROLE zpw LOGIN")});
    ztest::TPasswordPlaces SignIn;
    SignIn.Host = PgTestServer()->Host();
    SignIn.Port = PgTestServer()->Port();
    SignIn.Dir = Dir;
    ztest::TPasswordPlaces Fail = SignIn;
    Fail.Dsn = QStringLiteral("zmissing");
    Fail.Dir = Dir + QStringLiteral("/missing");
    for (const ztest::TPasswordCase& C : ztest::PasswordCases()) {
        for (const bool Good : {true, false}) {
            if (C.Backend == ztest::TPwBackend::PostgreSQL) {
                QString RolePassword = Good ? QString::fromUtf8(C.Password) : QStringLiteral("0ther-R0le");
                RolePassword.replace(u'\'', QStringLiteral("''"));
                PgTestServer()->Execute(QStringLiteral("postgres"),
                                        {QStringLiteral("ALTER ROLE zpw PASSWORD '%1'").arg(RolePassword)});
            }
            const QString Text = ztest::PasswordCaseText(C, Good ? SignIn : Fail);
            const QString Variable = ztest::PasswordCaseVariable(C);
            Z_DBPassword = Variable;
            QStringList Texts;
            bool Opened = false;
            {
                TCapturedDebugLines Debug;
                try {
                    Opened = SelectOne(Text, QString(), Variable) == 1;
                } catch (const EDatabaseError& E) {
                    Texts << E.Message();
                }
                Texts << TCapturedDebugLines::Lines();
            }
            Texts << TZConnection::Get(Text, QString(), Variable)->DisplayString();
            TZConnection::ReleaseAll();
            EXPECT_EQ(Opened, Good && C.SignsIn) << C.Name << ": " << Texts.join(u'\n').toStdString();
            EXPECT_EQ(ztest::TextsShowingPassword(Texts, C).join(u'\n').toStdString(), "") << C.Name;
        }
    }
    Z_DBPassword.clear();
}
