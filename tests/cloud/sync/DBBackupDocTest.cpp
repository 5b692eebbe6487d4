// The backup document: its stored form (what other installations of the account read), the
// size and time texts the backup list shows.
#include "cloud/sync/DBBackup.h"
#include "cloud/client/Firestore.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Restores the program's locale after a test that sets another one.
class TLocaleScope {
public:
    // QLocale() without arguments is a copy of the current default. The member is initialised
    // before the body runs, so it still catches the old locale.
    explicit TLocaleScope(const QLocale &Locale) : fOld(QLocale()) { QLocale::setDefault(Locale); }
    // Runs on leaving the scope in whatever way, including an exception or the early return of a
    // failed ASSERT.
    ~TLocaleScope() { QLocale::setDefault(fOld); }

private:
    QLocale fOld;
};

// A document as the server would deliver it, from the JSON text of its fields.
IFirestoreDocumentPtr Delivered(const char *Fields)
{
    // The last segment of the name is what DocId() returns after loading, so the tests that
    // compare the id depend on it.
    TJSON doc = {{"name", "projects/demo-horalog/databases/(default)/documents/licenses/-acc42/dbBackups/"
                          "BackupDoc0000000000000001"},
                 {"fields", TJSON::parse(Fields)},
                 {"createTime", "2024-12-16T08:00:00.000000Z"},
                 {"updateTime", "2024-12-16T08:00:01.000000Z"}};
    return TFirestoreDocument::CreateFromJSONObj(doc);
}

} // namespace

TEST(DBBackupDoc, StorageSizeFollowsTheDecimalSeparatorOfTheLocale)
{
    struct TCase {
        const char *Locale;
        qint64 Size;
        const char *Text;
    };
    // The unit is chosen before rounding: 1048575 is below 1024 * 1024 and stays in KB, where
    // 1023.999 rounds to 1024.0 and gains a thousands separator. One byte more gives 1.0 MB. In
    // the last row 3372 MB / 1024 = 3.29, shown as 3,3 GB. Values below 1024, negative ones
    // included, are shown as whole bytes.
    const TCase cases[] = {
        {"de_CH", 1536, "1.5 KB"},
        {"de_DE", 1536, "1,5 KB"},
        {"de_CH", 0, "0 Bytes"},
        {"de_DE", 0, "0 Bytes"},
        {"de_CH", 1023, "1023 Bytes"},
        {"de_CH", 1024, "1.0 KB"},
        {"de_CH", -7, "-7 Bytes"},
        {"de_DE", 1048575, "1.024,0 KB"}, // with the thousands separator, as every number the program shows
        {"de_DE", 1048576, "1,0 MB"},
        {"de_CH", 5LL * 1024 * 1024 + 512 * 1024, "5.5 MB"},
        {"de_DE", 3LL * 1024 * 1024 * 1024 + 300LL * 1024 * 1024, "3,3 GB"},
    };
    for (const TCase &c : cases) {
        // Must be a named variable. A temporary would put the old locale back at the end of this
        // statement, before the text is formatted.
        TLocaleScope locale{QLocale(QString::fromLatin1(c.Locale))};
        TDBBackupDoc doc;
        doc.StorageSize = c.Size;
        EXPECT_EQ(doc.StorageSizeStr(), QString::fromUtf8(c.Text)) << c.Locale << " " << c.Size;
    }
}

TEST(DBBackupDoc, ANewDocumentStoresOnlyTheFieldsThatHoldAValue)
{
    const std::shared_ptr<TDBBackupDoc> doc = TDBBackupDoc::Create(QStringLiteral("-acc42"), TFirestoreDatabase(QStringLiteral("demo-horalog"), nullptr));
    EXPECT_EQ(doc->DocId().size(), 24);
    EXPECT_EQ(doc->DocumentPathWithinDatabase(),
              (QStringList{QStringLiteral("licenses"), QStringLiteral("-acc42"), QStringLiteral("dbBackups"), doc->DocId()}));
    // The name of the stored file follows from account and document id alone, so it can be worked
    // out without reading the document.
    EXPECT_EQ(TDBBackupDoc::StorageObjectName(QStringLiteral("-acc42"), doc->DocId()),
              QStringLiteral("dbBackups/-acc42/") + doc->DocId() + QStringLiteral(".hldb"));
    doc->UID = QStringLiteral("uidAnna");
    doc->UserEMail = QStringLiteral("anna@example.ch");
    doc->DBID = QStringLiteral("DBa+/Zg==");
    doc->NoJournal = 12;
    doc->NoCat = 3;
    // Day 45642 is 16 December 2024, and the fraction .5 is noon.
    doc->LastSynchTime = 45642.5;
    const TJSON fields = doc->SaveObjectToDocument({omSupressSaveDefVal})->AsJSON().at("fields");
    std::vector<std::string> names;
    // Collects the keys in the order of the document, and the comparison below includes that
    // order. It is not the order of the assignments: LastSynchTime is set last but comes before
    // NoJournal. Created appears although it is not assigned here, as Create() has filled it.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        names.push_back(it.key());
    // Empty texts, zero counts and the size (not known before the upload) are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"UID", "UserEMail", "DBID", "LastSynchTime", "Created", "NoJournal",
                                               "NoCat"}));
    // Before sending, the integer is a JSON number. The delivered documents in the next test carry
    // integers as text, such as "1200", and loading has to accept that form.
    EXPECT_EQ(fields.at("NoJournal").at("integerValue"), 12);
    EXPECT_EQ(fields.at("UID"), TJSON({{"stringValue", "uidAnna"}}));
    EXPECT_TRUE(fields.at("Created").contains("timestampValue"));
    EXPECT_TRUE(fields.at("LastSynchTime").contains("timestampValue"));
}

TEST(DBBackupDoc, TheSizePatchedAfterTheUploadIsReadWhateverItsLetterCase)
{
    // The size arrives as "storageSize" with a small first letter, while the member is
    // StorageSize. It must be found all the same.
    const std::shared_ptr<TDBBackupDoc> patched = TDBBackupDoc::LoadFromDocument(Delivered(
        R"({"UID": {"stringValue": "uidAnna"}, "SystemName": {"stringValue": "BUERO-PC"},
            "NoJournal": {"integerValue": "1200"}, "storageSize": {"integerValue": "1536"}})"));
    EXPECT_EQ(patched->StorageSize, 1536);
    EXPECT_EQ(patched->NoJournal, 1200);
    // The delivered fields contain no such entry, so the member ends up at zero.
    EXPECT_EQ(patched->NoExpenses, 0);
    EXPECT_EQ(patched->SystemName, QStringLiteral("BUERO-PC"));
    EXPECT_EQ(patched->DocId(), QStringLiteral("BackupDoc0000000000000001"));
    // A failed upload leaves the document without its size: listed as 0 Bytes.
    const std::shared_ptr<TDBBackupDoc> unpatched =
        TDBBackupDoc::LoadFromDocument(Delivered(R"({"UID": {"stringValue": "uidAnna"}})"));
    EXPECT_EQ(unpatched->StorageSize, 0);
    EXPECT_EQ(unpatched->StorageSizeStr(), QStringLiteral("0 Bytes"));
}

TEST(DBBackupDoc, TheListShowsTheTimeOfTodaysBackupsAndTheDateOfOlderOnes)
{
    // The expected dates, such as 16.12.24, depend on the locale, so it is fixed for the whole
    // test.
    TLocaleScope locale{QLocale(QStringLiteral("de_CH"))};
    TDBBackupDoc today;
    today.SystemName = QStringLiteral("BUERO-PC");
    today.UserEMail = QStringLiteral("anna@example.ch");
    today.Created = QtToDateTime(QDateTime(QDate::currentDate(), QTime(7, 5)));
    EXPECT_EQ(today.CreatedStr(false), QStringLiteral("07:05"));
    EXPECT_EQ(today.DisplayInfo(), QStringLiteral("BUERO-PC am 07:05 von anna@example.ch"));
    // Copies the system name and the address, so the two documents differ in their creation time
    // alone.
    TDBBackupDoc older = today;
    older.Created = QtToDateTime(QDateTime(QDate(2024, 12, 16), QTime(14, 30)));
    EXPECT_EQ(older.CreatedStr(false), QStringLiteral("16.12.24"));
    // With true the time follows the date. DisplayInfo() below shows the short form without it.
    EXPECT_EQ(older.CreatedStr(true), QStringLiteral("16.12.24 14:30"));
    EXPECT_EQ(older.DisplayInfo(), QStringLiteral("BUERO-PC am 16.12.24 von anna@example.ch"));
}
