// The model over a copy of the sample Jet file: reading a customer, a
// clustered and sorted list of its orders, and a save refused without any
// change to the file.
#include "DbTestSupport.h"
#include "OrderModel.h"
#include "TestSupport.h"
#include "ZConnection.h"
#include "ZorbelFixture.h"
#include "Z_Database.h"
#include "Z_UtilsSQL.h"

#include <QCryptographicHash>
#include <QFile>

using namespace ztest;

namespace {

// Answers the SHA-256 of the whole file, or an empty array when the file cannot be opened for
// reading.
QByteArray FileHash(const QString& Path) {
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256);
}

// Works on a copy of the sample file. The copy's hash is taken before anything connects and
// compared in TearDown, after every dataset and connection is released, so any write to the file
// shows.
class TJetModel : public ZorbelFixture {
protected:
    void SetUp() override {
        // Skips the test when the sample is missing. Path then stays empty, and TearDown uses that
        // to do nothing.
        ZTEST_NEED_FIXTURE("nwind.mdb");
        Path = DbTestTempDir() + QStringLiteral("/nwind-model.mdb");
        // QFile::copy does not overwrite, so a copy left over from an earlier run must be removed
        // first.
        QFile::remove(Path);
        ASSERT_TRUE(QFile::copy(FixturesDir() + QStringLiteral("/nwind.mdb"), Path));
        // Gives the owner write access to the copy, so the refused save below comes from the
        // dataset and not from the file system.
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
        Hash = FileHash(Path);
        Z_DBConnection = Path;
        ZorbelFixture::SetUp();
    }
    void TearDown() override {
        if (Path.isEmpty())
            return;  // skipped: the sample is missing
        ZorbelFixture::TearDown();
        // Datasets and connections are closed before hashing, so nothing still holds the file when
        // it is read.
        ReleasePackageDatasets();
        TZConnection::ReleaseAll();
        Z_DBConnection.clear();
        EXPECT_EQ(FileHash(Path), Hash) << "the file changed";
    }
    QString Path;
    QByteArray Hash;
};

}  // namespace

TEST_F(TJetModel, ReadsAndRefusesChanges) {
    auto* C = static_cast<TCustomer*>(ZorbelSystem()->GetZorbel(&TCustomer::ClassInfo(), Variant("ALFKI")));
    EXPECT_EQ(C->CompanyName(), QStringLiteral("Alfreds Futterkiste"));

    auto* List = static_cast<TOrderList*>(NewZorbelList(&TOrderList::ClassInfo(), nullptr, nullptr));
    List->SetReadAhead(false);
    List->SetClusterField(QStringLiteral("CustomerID"));
    List->SetClusterName(QStringLiteral("CustomerID"));
    List->SetClustered(true);
    List->SetCluster(Variant("ALFKI"));
    List->Sorting()->Add(QStringLiteral("orderid"), soAscend);
    List->SetActive(true);
    QList<qint64> Keys;
    for (int I = 0; I < List->Count(); ++I)
        Keys.append(CInt64(List->Keys(I)));
    EXPECT_EQ(Keys, (QList<qint64>{10643, 10692, 10702, 10835, 10952, 11011}));

    C->SetCompanyName(QStringLiteral("Changed"));
    QString Msg;
    try {
        C->Save();
    } catch (const Exception& E) {
        Msg = E.Message();
    }
    // The save raises the dataset's read-only error. The object stays modified because nothing was
    // written.
    EXPECT_EQ(Msg, QStringLiteral("Cannot modify a read-only dataset"));
    EXPECT_TRUE(C->IsModified());
}
