// The problem report's upload through the object storage client against the storage test server:
// the object's name, type and content, a refused upload that ends in the save dialog, and an
// answer that arrives after the window was closed.
#include "tests/cloud/client/CloudTestSupport.h"
#include "tests/dialogs/CoreUiFixtures.h"
#include "tests/support/StorageTestServer.h"
#include "base/ZipArchive.h"
#include "base/ZipCryptor.h"
#include "cloud/client/Services.h"
#include "cloud/client/Storage.h"
#include "data/MainData.h"
#include "dialogs/BugReportForm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using TestSupport::TStorageTestServer;
using TestSupport::WaitUntil;

namespace {

const QString Bucket = QStringLiteral("horalog-test.appspot.com");
// Built from the account and the fixed clock in SetUp: acc42 gives the folder, and 2026-03-05
// 14:07:09 gives PR2603051407 (two digits each for year, month, day, hour and minute). The seconds
// are dropped.
const QString ObjectName = QStringLiteral("reports/acc42/PR2603051407.hlpr");

class BugReportUpload : public CloudTest::CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcStorage, Storage.BaseUrl());
        Storage.SetAcceptedTokens({QStringLiteral("TOKEN-1")});
        SignIn();
        Client = TFirebaseStorage::Create(QStringLiteral("gs://") + Bucket, Auth);

        file = CoreUiFixtures::MakeDatabase(folder + QStringLiteral("/Horalog.sdb"));
        dm.DBFileName = file;
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        dm.CurrentUserName = QStringLiteral("ANNA@EXAMPLE.COM");
        dm.AccountID = QStringLiteral("acc42");
        // Emptied after the connection, so audit() returns only rows written from here on.
        CoreUiFixtures::Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        form = std::make_unique<TfrmBugReport>(&dm);
        form->Now = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)); };
        form->Crypto = nullptr;
        form->Uploader = StorageUploader(Client);
        form->CloudInfo = [] {
            TReportCloudInfo info;
            info.State = TReportCloudState::Authorized;
            info.ThreadExists = true;
            info.AccountID = QStringLiteral("acc42");
            return info;
        };
        // Counts the calls and returns an empty name, as a cancelled QFileDialog does. No modal
        // dialog can block the test.
        form->ChooseSaveFile = [this](QWidget *, const QString &, const QString &) {
            ++saveDialogs;
            return QString();
        };
        form->memSummary->setPlainText(QStringLiteral("Titel"));
        form->memErrorDesc->setPlainText(QStringLiteral("Beschrieb"));
        form->rbErrorKind[2]->click();
        form->edtAuthor->setText(QStringLiteral("anna@example.com"));
    }
    void TearDown() override
    {
        // The form works on dm and its hooks capture this fixture, so it goes before the base
        // class takes the cloud environment down.
        form.reset();
        CloudFixture::TearDown();
    }
    void send()
    {
        ASSERT_TRUE(form->btnSend->isEnabled());
        QTest::mouseClick(form->btnSend, Qt::LeftButton);
    }
    // Rows come in the order of writing, columns separated by "|", so the newest entry is the end
    // of the text.
    QString audit() const
    {
        return CoreUiFixtures::Sql(file, QStringLiteral("SELECT Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
    }

    // Members are destroyed in reverse order: the form first, then the data module and the client,
    // and the server last.
    TStorageTestServer Storage;
    std::shared_ptr<TFirebaseStorage> Client;
    QString folder = TestSupport::NewTempDir();
    QString file;
    TDataMain dm;
    int saveDialogs = 0;
    std::unique_ptr<TfrmBugReport> form;
};

TEST_F(BugReportUpload, ArchiveStoredUnderTheAccount)
{
    send();
    const QString temp = form->TempFilename();
    // Read before waiting, because the temporary file is expected to be gone once the upload has
    // ended. A file that cannot be opened yields an empty array, which the assertion below
    // refuses.
    const QByteArray archive = [&] {
        QFile f(temp);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(archive.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !form->IsUploading(); }));

    EXPECT_EQ(form->ProgressText(), QStringLiteral("Fehlerreport ist in Horalog-Cloud gepeichert und wird in den "
                                                   "nächsten Tagen vom Kundendienst analysiert."));
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_FALSE(QFile::exists(temp));
    ASSERT_TRUE(Storage.HasObject(Bucket, ObjectName)) << Storage.ObjectNames(Bucket).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Storage.ContentType(Bucket, ObjectName), QStringLiteral("application/zip"));
    EXPECT_EQ(Storage.Content(Bucket, ObjectName), archive);
    QBuffer stored;
    stored.setData(Storage.Content(Bucket, ObjectName));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    TZipReader reader(stored);
    // The entries are encrypted, so the reader needs the cryptor and password before Read. The
    // list comparison that follows also fixes the order of the three entries.
    reader.SetEncryption(std::make_shared<TPKWAREZipCryptor>(), ArchivePassword());
    EXPECT_EQ(reader.FileNames(), (QStringList{QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"),
                                               QStringLiteral("Horalog.sdb")}));
    // The line breaks on both sides make the whole line count: "acc421" would not match.
    EXPECT_TRUE(reader.Read(QStringLiteral("SystemInfo.txt")).contains("\r\nAccount ID: acc42\r\n"));
    ExpectNoSecrets({form->ProgressText(), audit()});
}

TEST_F(BugReportUpload, RefusedUploadOffersTheSaveDialog)
{
    Storage.InjectFault(TStorageTestServer::ServerError);
    send();
    ASSERT_TRUE(WaitUntil([&] { return !form->IsUploading(); }));
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_TRUE(form->ProgressText().startsWith(
        QStringLiteral("Hochladen des Fehlerreports in Horalog-Cloud ist fehlgeschlagen:  ")))
        << form->ProgressText().toStdString();
    // The leading line break ties the match to the start of the last row: Trigger 0, Importancy 1,
    // and as Message exactly the text the form shows. It also means that an earlier row must
    // exist.
    EXPECT_TRUE(audit().endsWith(QStringLiteral("\n0|1|") + form->ProgressText())) << audit().toStdString();
    EXPECT_FALSE(Storage.HasObject(Bucket, ObjectName));
    ExpectNoSecrets({form->ProgressText(), audit()});
}

TEST_F(BugReportUpload, AnswerAfterTheWindowClosedReachesNobody)
{
    send();
    const QString temp = form->TempFilename();
    // Makes sure the window is closed during a running upload; otherwise the rest would prove
    // nothing.
    ASSERT_TRUE(form->IsUploading());
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    form.reset();
    // The file must go with the form, without waiting for the server's answer.
    EXPECT_FALSE(QFile::exists(temp));
    // The storage enters the answer into its dictionary just before it calls back.
    ASSERT_TRUE(WaitUntil([&] { return Client->GetObjectFromCache(ObjectName) != nullptr; }));
    // Runs what the answer may still have queued, so that a late call would show in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_TRUE(Storage.HasObject(Bucket, ObjectName));
    EXPECT_TRUE(dm.IsConnected());
    EXPECT_FALSE(audit().contains(QStringLiteral("Hochladen")));
}

} // namespace
