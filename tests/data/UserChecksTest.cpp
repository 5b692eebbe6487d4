/*
 * Tests how TDataMain stores users and checks their passwords, each test on a fresh database of
 * its own. The tests write through TDataMain, or with plain SQL where a row must hold something
 * AddNewUser would not write, and read the tables back with SQL to see what was really stored.
 * Hashes are recomputed by Python, so the C++ code is not measured against itself. The fixture
 * connects the module and empties the audit table before each test, which lets the tests compare
 * row counts with zero.
 */
#include "tests/data/CoreFixtures.h"
#include "data/MainData.h"

using namespace CoreFixtures;

namespace {

// The stored hash computed by Python's hashlib from the password's UTF-8 bytes (on stdin) and
// the Base64 salt: Base64(SHA-512/224(password + salt)).
const QString HashScript = QStringLiteral(
    "import sys, hashlib, base64\n"
    "salt = base64.b64decode(sys.argv[1], validate=True)\n"
    "assert len(salt) == 16, len(salt)\n"
    "pw = sys.stdin.buffer.read()\n"
    "print(base64.b64encode(hashlib.new('sha512_224', pw + salt).digest()).decode())\n");

// The password goes in on stdin as UTF-8 bytes, so blanks, umlauts and an empty password reach
// Python unchanged. The script itself refuses a salt that is not strict Base64 of 16 bytes, which
// shows as a non-zero exit code.
QString pythonHash(const QString &password, const QString &salt)
{
    // Starts at -1 so that a run that never sets the code fails the check below.
    int exit = -1;
    const QString out = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), HashScript, salt}, &exit,
                                         password.toUtf8());
    EXPECT_EQ(exit, 0) << "python3 refused the salt " << salt.toStdString();
    return out;
}

// A salt and hash made by Python alone, as another program writing table Users would.
QStringList pythonSaltAndHash(const QString &password)
{
    const QString script = QStringLiteral(
        "import sys, os, hashlib, base64\n"
        "salt = os.urandom(16)\n"
        "pw = sys.stdin.buffer.read()\n"
        "print(base64.b64encode(salt).decode(), base64.b64encode(hashlib.new('sha512_224', pw + salt).digest()).decode())\n");
    // No exit code is asked for: a failed script prints nothing, the split then gives one element
    // instead of two, and the caller checks the size. Base64 has no blank, so the split is
    // unambiguous.
    return TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script}, nullptr, password.toUtf8())
        .split(QLatin1Char(' '));
}

// GoogleTest builds a new fixture object for each test, so neither the file nor the module carries
// users over.
class UserChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = MakeDatabase(TestSupport::NewTempDir());
        ASSERT_TRUE(dm.CheckDatabase(file)) << dm.LastCheckText().toStdString();
        ASSERT_TRUE(dm.ConnectDB(false));
        // Whatever opening the database has logged goes, so a later count shows what the test
        // itself caused.
        Sql(file, QStringLiteral("DELETE FROM AuditTrail"));
        ASSERT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Users")), QStringLiteral("0"));
        // Lower case on purpose: the operating system user anna stays distinguishable from the
        // Horalog user ANNA.
        dm.CurrentWindowsUser = QStringLiteral("anna");
    }
    // Gives salt, hash, rights mask and person as elements 0 to 3. The name is placed in the SQL
    // text as it is, so pass names without an apostrophe.
    QStringList stored(const QString &user)
    {
        return Sql(file, QStringLiteral("SELECT PassSalt, PassHash, KeyBit, PersID FROM Users WHERE UserName = '%1'").arg(user))
            .split(QLatin1Char('|'));
    }
    void insertUser(const QString &user, const QString &salt, const QString &hash, qint64 keyBit, qint64 persId)
    {
        // The table has the hash before the salt, the reverse of this helper's parameters; %2 is
        // therefore the hash and %3 the salt.
        Sql(file, QStringLiteral("INSERT INTO Users VALUES ('%1', '%2', '%3', %4, %5)").arg(user, hash, salt).arg(keyBit).arg(persId));
    }

    QString file;
    TDataMain dm;
};

} // namespace

TEST_F(UserChecks, NewUsersGetASaltedHashOfTheExactFormat)
{
    // An empty password, characters outside ASCII, outer blanks and two spellings that differ in
    // case: trimming, case folding or another encoding than UTF-8 would give a hash that differs
    // from Python's.
    const QString passwords[] = {QStringLiteral("geheim"), QString(), QStringLiteral("Pässwörd mit € und ✓"),
                                 QStringLiteral(" leerzeichen "), QStringLiteral("GEHEIM")};
    int n = 0;
    QStringList salts;
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        const QString user = QStringLiteral("USER%1").arg(++n);
        // n is already raised here, so USER1 gets the mask 0x280028, stored as 2621480, and person
        // 101. Different numbers per user show up a mix-up of rows.
        ASSERT_TRUE(dm.AddNewUser(user, password, 0x280027 + n, 100 + n, false));
        const QStringList row = stored(user);
        ASSERT_EQ(row.size(), 4);
        // Base64 turns each started group of 3 bytes into 4 characters: 16 salt bytes give 6
        // groups, 24 characters, and the 28 hash bytes give 10 groups, 40 characters.
        EXPECT_EQ(row[0].size(), 24);
        EXPECT_EQ(row[1].size(), 40);
        EXPECT_EQ(row[1], pythonHash(password, row[0]));
        EXPECT_EQ(row[2], QString::number(0x280027 + n));
        EXPECT_EQ(row[3], QString::number(100 + n));
        salts << row[0];
    }
    // A salt used twice would shrink the list below n.
    salts.removeDuplicates();
    EXPECT_EQ(salts.size(), n);
    // Users are local: nothing is audited, and no row of the settings was written.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("0"));
    // AddNewUser was called with false as its last argument, so no name may be remembered for the
    // next login.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'LastLogin.User'")), QStringLiteral("0"));
}

TEST_F(UserChecks, HashesWrittenByAnotherProgramAreAccepted)
{
    const QString password = QStringLiteral("Grüezi 2024!");
    const QStringList saltAndHash = pythonSaltAndHash(password);
    ASSERT_EQ(saltAndHash.size(), 2);
    // The row bypasses AddNewUser, so the check has to work from the stored texts alone.
    insertUser(QStringLiteral("VRENI"), saltAndHash[0], saltAndHash[1], 63176703, 4);
    quint32 keyBit = 0;
    qint64 persId = 0;
    EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("VRENI"), password, keyBit, persId), cuarPassed);
    EXPECT_EQ(keyBit, 63176703u);
    EXPECT_EQ(persId, 4);
}

TEST_F(UserChecks, PasswordCheckResults)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("Sommer24"), 0x1F11EA7, 3, false));
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("BEAT"), QString(), 0x5790024, 5, false));
    struct Case {
        const char *user;
        const char *password;
        TCheckUserAuthRes result;
        quint32 keyBit;
        qint64 persId;
    };
    // A wrong password still reports the rights and person of the user found, while an unknown
    // name sets both to 0. Names and passwords are compared exactly: another letter case or a
    // trailing blank does not match.
    const Case cases[] = {
        {"ANNA", "Sommer24", cuarPassed, 0x1F11EA7, 3},
        {"ANNA", "sommer24", cuarCredentialNotFit, 0x1F11EA7, 3},
        {"ANNA", "Sommer24 ", cuarCredentialNotFit, 0x1F11EA7, 3},
        {"ANNA", "", cuarCredentialNotFit, 0x1F11EA7, 3},
        {"BEAT", "", cuarPassed, 0x5790024, 5},
        {"BEAT", "x", cuarCredentialNotFit, 0x5790024, 5},
        {"anna", "Sommer24", cuarUserNotFound, 0, 0},
        {"ANNA ", "Sommer24", cuarUserNotFound, 0, 0},
        {"CARLA", "Sommer24", cuarUserNotFound, 0, 0},
        {"", "", cuarUserNotFound, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        // Starting from 99 shows that the zeros for an unknown user are written by the call and
        // not left over.
        quint32 keyBit = 99;
        qint64 persId = 99;
        EXPECT_EQ(dm.CheckUserAuthorization(QString::fromUtf8(c.user), QString::fromUtf8(c.password), keyBit, persId),
                  c.result);
        EXPECT_EQ(keyBit, c.keyBit);
        EXPECT_EQ(persId, c.persId);
    }
}

TEST_F(UserChecks, GetUserReturnsTheStoredTextsOrNothing)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("pw"), 8, 3, false));
    const QStringList row = stored(QStringLiteral("ANNA"));
    // The old texts prove that a hit overwrites both strings. Afterwards they hold ANNA's values,
    // so the miss further down proves that they are cleared.
    QString salt = QStringLiteral("old"), hash = QStringLiteral("old");
    quint32 keyBit = 0;
    qint64 persId = 0;
    EXPECT_TRUE(dm.GetUser(QStringLiteral("ANNA"), salt, hash, keyBit, persId));
    EXPECT_EQ(salt, row[0]);
    EXPECT_EQ(hash, row[1]);
    EXPECT_EQ(keyBit, 8u);
    EXPECT_EQ(persId, 3);
    EXPECT_FALSE(dm.GetUser(QStringLiteral("Anna"), salt, hash, keyBit, persId));
    EXPECT_TRUE(salt.isEmpty());
    EXPECT_TRUE(hash.isEmpty());
}

TEST_F(UserChecks, ADamagedSaltNeverLetsAnyoneIn)
{
    // Each stored hash is what a check would compute from whatever bytes the damaged salt
    // decodes to, so only the refusal of the salt itself keeps the door shut.
    const QString script = QStringLiteral(
        "import sys, hashlib, base64\n"
        "salt = base64.b64decode(sys.argv[1])\n"
        "print(base64.b64encode(hashlib.new('sha512_224', b'pw' + salt).digest()).decode())\n");
    // None of these decodes to the required 16 bytes; "AAAA", for example, gives 3.
    for (const char *salt : {"", "AAAA", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAAAAAA"}) {
        SCOPED_TRACE(salt);
        const QString hash = TestSupport::Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromUtf8(salt)});
        // Makes sure that Python delivered a hash; with an empty one the login would be refused
        // for the wrong reason.
        ASSERT_EQ(hash.size(), 40);
        // ANNA is inserted anew in each round, and a second row of that name would be refused.
        Sql(file, QStringLiteral("DELETE FROM Users"));
        insertUser(QStringLiteral("ANNA"), QString::fromUtf8(salt), hash, 8, 1);
        quint32 keyBit = 0;
        qint64 persId = 0;
        EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("pw"), keyBit, persId),
                  cuarCredentialNotFit);
        EXPECT_EQ(keyBit, 8u);
    }
}

TEST_F(UserChecks, ChangedPasswordReplacesTheOldOne)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("alt"), 8, 3, false));
    // BEAT has the same password as ANNA, so an update that reached more than the named row would
    // show in his row and in his login.
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("BEAT"), QStringLiteral("alt"), 2, 4, false));
    const QStringList before = stored(QStringLiteral("ANNA"));
    const QStringList beat = stored(QStringLiteral("BEAT"));

    EXPECT_TRUE(dm.ChangeUserPwd(QStringLiteral("ANNA"), QStringLiteral("neu"), false));
    const QStringList after = stored(QStringLiteral("ANNA"));
    // A change draws a new salt instead of reusing the stored one; the rights and the person,
    // elements 2 and 3, stay.
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], pythonHash(QStringLiteral("neu"), after[0]));
    EXPECT_EQ(after.mid(2), before.mid(2));
    EXPECT_EQ(stored(QStringLiteral("BEAT")), beat);

    quint32 keyBit = 0;
    qint64 persId = 0;
    EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("neu"), keyBit, persId), cuarPassed);
    EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("alt"), keyBit, persId), cuarCredentialNotFit);
    EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("BEAT"), QStringLiteral("alt"), keyBit, persId), cuarPassed);
}

TEST_F(UserChecks, ChangingThePasswordOfAnUnknownUserChangesNothing)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("alt"), 8, 3, false));
    const QString before = Sql(file, QStringLiteral("SELECT * FROM Users"));
    // The last argument asks for the name to be remembered, yet a failed change must not write
    // that row either.
    EXPECT_FALSE(dm.ChangeUserPwd(QStringLiteral("anna"), QStringLiteral("neu"), true));
    EXPECT_FALSE(dm.ChangeUserPwd(QStringLiteral("NIEMAND"), QStringLiteral("neu"), true));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM Users")), before);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'LastLogin.User'")), QStringLiteral("0"));
}

TEST_F(UserChecks, SaveLastLoginOffersTheNameToThisOperatingSystemUserOnly)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("pw"), 8, 3, true));
    // Group and name are joined to the single CtrlName LastLogin.User, and the row belongs to the
    // operating system user set in the module at that time.
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QString(), csCurrentWindowsUser),
              QStringLiteral("ANNA"));
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName = 'LastLogin.User'")),
              QStringLiteral("anna|ANNA"));

    // Same module and same database, only the operating system user differs: anna's row must not
    // be offered to beat.
    dm.CurrentWindowsUser = QStringLiteral("beat");
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QString(), csCurrentWindowsUser),
              QString());
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("BEAT"), QStringLiteral("pw"), 8, 3, false));
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QString(), csCurrentWindowsUser),
              QString());
    EXPECT_TRUE(dm.ChangeUserPwd(QStringLiteral("BEAT"), QStringLiteral("neu"), true));
    EXPECT_EQ(dm.ReadControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), QString(), csCurrentWindowsUser),
              QStringLiteral("BEAT"));
    // Users are never audited, the last-login row neither.
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM AuditTrail")), QStringLiteral("0"));
}

TEST_F(UserChecks, ADuplicateNameIsADatabaseErrorAndKeepsTheFirstUser)
{
    ASSERT_TRUE(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("erstes"), 8, 3, false));
    const QString before = Sql(file, QStringLiteral("SELECT * FROM Users"));
    // The name is to be remembered here as well, so the count below shows that the failed insert
    // left no last-login row behind.
    EXPECT_THROW(dm.AddNewUser(QStringLiteral("ANNA"), QStringLiteral("zweites"), 0, 9, true), EDatabaseError);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT * FROM Users")), before);
    EXPECT_EQ(Sql(file, QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'LastLogin.User'")), QStringLiteral("0"));
    // Another letter case is another user.
    EXPECT_TRUE(dm.AddNewUser(QStringLiteral("Anna"), QStringLiteral("drittes"), 0, 9, false));
}

TEST_F(UserChecks, NamesAreBoundNotSpliced)
{
    // Both kinds of quote and an SQL comment mark: spliced into a statement, the name would end
    // the literal early.
    const QString tricky = QStringLiteral("O'Brien\" OR 1=1 --");
    ASSERT_TRUE(dm.AddNewUser(tricky, QStringLiteral("pw"), 8, 1, false));
    quint32 keyBit = 0;
    qint64 persId = 0;
    EXPECT_EQ(dm.CheckUserAuthorization(tricky, QStringLiteral("pw"), keyBit, persId), cuarPassed);
    // Spliced in, this text would make the condition true for every row and find the user above;
    // bound, it is just a name nobody has.
    EXPECT_EQ(dm.CheckUserAuthorization(QStringLiteral("x' OR '1'='1"), QStringLiteral("pw"), keyBit, persId),
              cuarUserNotFound);
    EXPECT_TRUE(dm.ChangeUserPwd(tricky, QStringLiteral("neu"), false));
    EXPECT_EQ(dm.CheckUserAuthorization(tricky, QStringLiteral("neu"), keyBit, persId), cuarPassed);
}

TEST_F(UserChecks, AdministratorsAreFoundByTheirRightsBit)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, qint64>> users;
        const char *expected;
    };
    // Bit 3 has the value 8. The masks ending in hex 7 or 4 lack it, 0x7FFFFF7 even with all other
    // bits from 0 to 26 set, while 63176703 ends in binary 1111 and has it. One holder is returned
    // by name, several as "*", none as an empty text.
    const Case cases[] = {
        {"no users", {}, ""},
        {"nobody with bit 3", {{"ANNA", 0x280027}, {"BEAT", 0x5790024}, {"CARLA", 0x1F11EA7}}, ""},
        {"one administrator", {{"ANNA", 0x280027}, {"BEAT", 63176703}}, "BEAT"},
        {"bit 3 alone", {{"ZOE", 8}, {"ANNA", 0x7FFFFF7}}, "ZOE"},
        {"two administrators", {{"ZOE", 8}, {"ANNA", 63176703}, {"BEAT", 0}}, "*"},
        {"three administrators", {{"A", 8}, {"B", 8}, {"C", 8}}, "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sql(file, QStringLiteral("DELETE FROM Users"));
        for (const auto &u : c.users)
            insertUser(QString::fromUtf8(u.first), QString(), QString(), u.second, 1);
        EXPECT_EQ(dm.CheckUserAdmin(), QString::fromUtf8(c.expected));
    }
}

TEST_F(UserChecks, FirstUserIsTheFirstNameInNameOrder)
{
    // An empty table gives an empty name, not an error.
    EXPECT_EQ(dm.FirstUser(), QString());
    for (const char *name : {"MARTIN", "anna", "BEAT", "ZOE"})
        ASSERT_TRUE(dm.AddNewUser(QString::fromUtf8(name), QStringLiteral("pw"), 0, 1, false));
    // Upper case sorts before lower case in the table's index.
    EXPECT_EQ(dm.FirstUser(), QStringLiteral("BEAT"));
    // With BEAT gone the next name in order is MARTIN, not ZOE; anna comes last although she was
    // added second.
    Sql(file, QStringLiteral("DELETE FROM Users WHERE UserName = 'BEAT'"));
    EXPECT_EQ(dm.FirstUser(), QStringLiteral("MARTIN"));
}
