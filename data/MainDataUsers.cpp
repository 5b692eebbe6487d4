// The local login accounts of table Users: the password check of the login, new users and new
// passwords with a fresh salted hash, and the small look-ups of the login and the users dialog.
// Users belong to one database: nothing here is audited or synchronised, and no password or
// hash ever goes into a message.
#include "data/MainData.h"
#include "base/SqlUtil.h"

#include "data/DbTransaction.h"
#include "schema/Servicedb.h"
#include "base/UserAuthentication.h"
#include "base/WinCrypto.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The right to administer users (bit 3 of the rights mask).
constexpr quint32 UserAdminBit = 0x8;

// The two texts go into PassSalt and PassHash as a pair; a hash can only be checked with the salt
// it was computed from.
struct TSaltedHash {
    QString Salt;
    QString Hash;
};

// One authentication object makes the salt and hashes with it, so both members of the result
// belong together. Each call makes a new salt, so a pair must be stored as a whole and not mixed
// with parts of another call.
TSaltedHash newSaltedHash(const QString &Password)
{
    TUserAuthentication auth;
    auth.GenerateNewSalt();
    return {auth.EncodedSalt(), auth.CalcHashWithSalt(Password)};
}

} // namespace

bool TDataMain::GetUser(const QString &UserName, QString &PassSalt, QString &PassHash, quint32 &KeyBit,
                        qint64 &PersID)
{
    // The outputs are cleared before the query runs, so a false return or an exception leaves
    // empty texts and zeros instead of values from an earlier call.
    PassSalt.clear();
    PassHash.clear();
    KeyBit = 0;
    PersID = 0;
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("SELECT PassSalt, PassHash, KeyBit, PersID FROM Users WHERE UserName = :UserName"));
    q.bindValue(QStringLiteral(":UserName"), UserName);
    ExecOrThrow(q);
    if (!q.next())
        return false;
    // The row is copied into locals because the second q.next() leaves it. The outputs are filled
    // only after that call has shown that there is no further row.
    const QString salt = q.value(0).toString();
    const QString hash = q.value(1).toString();
    // The mask is stored as a 64-bit number and narrowed here, so a mask with its top bit set
    // keeps its value: 0x80000000 is written as 2147483648 and comes back as 0x80000000.
    const quint32 keyBit = static_cast<quint32>(q.value(2).toLongLong());
    const qint64 persId = q.value(3).toLongLong();
    if (q.next()) // the name is the table's key; two rows would be a damaged table
        return false;
    PassSalt = salt;
    PassHash = hash;
    KeyBit = keyBit;
    PersID = persId;
    return true;
}

// Reads the stored salt and hash through GetUser, hashes the given password with that salt and
// compares the two texts. A failing query is thrown on to the caller and does not become one of
// the result codes.
TCheckUserAuthRes TDataMain::CheckUserAuthorization(const QString &UserName, const QString &Password,
                                                    quint32 &KeyBit, qint64 &PersID)
{
    QString salt, hash;
    if (!GetUser(UserName, salt, hash, KeyBit, PersID))
        return cuarUserNotFound;
    TUserAuthentication auth;
    try {
        auth.SetEncodedSalt(salt);
    } catch (const ECryptoError &) {
        // A damaged salt can never prove a password.
        return cuarCredentialNotFit;
    }
    return auth.CalcHashWithSalt(Password) == hash ? cuarPassed : cuarCredentialNotFit;
}

// Hashes the password before the statement is built, so only the salt and the hash are bound. The
// result is true when exactly one row was inserted; a failing INSERT throws before the refresh and
// before the last login is written.
bool TDataMain::AddNewUser(const QString &UserName, const QString &Password, quint32 KeyBit, qint64 PersID,
                           bool SaveLastLogin)
{
    const TSaltedHash secret = newSaltedHash(Password);
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("INSERT INTO Users (UserName, PassHash, PassSalt, KeyBit, PersID) "
                                     "VALUES (:UserName, :PassHash, :PassSalt, :KeyBit, :PersID)"));
    q.bindValue(QStringLiteral(":UserName"), UserName);
    q.bindValue(QStringLiteral(":PassHash"), secret.Hash);
    q.bindValue(QStringLiteral(":PassSalt"), secret.Salt);
    q.bindValue(QStringLiteral(":KeyBit"), static_cast<qint64>(KeyBit));
    q.bindValue(QStringLiteral(":PersID"), PersID);
    ExecOrThrow(q);
    const bool inserted = q.numRowsAffected() == 1;
    fUserTable.Refresh();
    // The name is remembered for the current Windows user only when its row was really inserted
    // and the caller asked for it.
    if (inserted && SaveLastLogin)
        WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), UserName, csCurrentWindowsUser);
    return inserted;
}

// Salt and hash change in one UPDATE, so a row never holds the new hash with the old salt. An
// unknown name matches no row: the result is false and the last login stays as it was.
bool TDataMain::ChangeUserPwd(const QString &UserName, const QString &Password, bool SaveLastLogin)
{
    const TSaltedHash secret = newSaltedHash(Password);
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("UPDATE Users SET PassHash = :PassHash, PassSalt = :PassSalt "
                                     "WHERE UserName = :UserName"));
    q.bindValue(QStringLiteral(":PassHash"), secret.Hash);
    q.bindValue(QStringLiteral(":PassSalt"), secret.Salt);
    q.bindValue(QStringLiteral(":UserName"), UserName);
    ExecOrThrow(q);
    const bool changed = q.numRowsAffected() == 1;
    if (changed && SaveLastLogin)
        WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), UserName, csCurrentWindowsUser);
    return changed;
}

// Rights, person and optional password are changed in one transaction, and the commit is reached
// only when every step has hit its one row. A null NewPassword keeps the stored password; a
// pointer to an empty text does not, it sets that text as the password.
bool TDataMain::ChangeUser(const QString &UserName, quint32 KeyBit, qint64 PersID, const QString *NewPassword)
{
    TDbTransaction transaction(Database());
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("UPDATE Users SET KeyBit = :KeyBit, PersID = :PersID WHERE UserName = :UserName"));
    q.bindValue(QStringLiteral(":KeyBit"), static_cast<qint64>(KeyBit));
    q.bindValue(QStringLiteral(":PersID"), PersID);
    q.bindValue(QStringLiteral(":UserName"), UserName);
    ExecOrThrow(q);
    if (q.numRowsAffected() != 1)
        return false;
    // This runs on the same connection and so belongs to the open transaction. Passing false keeps
    // the edit of an account from changing the remembered login name.
    if (NewPassword && !ChangeUserPwd(UserName, *NewPassword, false))
        return false;
    transaction.commit();
    // The refresh comes after the commit, so the table is read again with the final values.
    fUserTable.Refresh();
    return true;
}

// Deletes by exact name; false means that no row had it. The table is refreshed in both cases.
bool TDataMain::DeleteUser(const QString &UserName)
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("DELETE FROM Users WHERE UserName = :UserName"));
    q.bindValue(QStringLiteral(":UserName"), UserName);
    ExecOrThrow(q);
    const bool deleted = q.numRowsAffected() == 1;
    fUserTable.Refresh();
    return deleted;
}

// Tells three cases apart in one text: empty when no user has the administration right, the user's
// name when exactly one has it, and "*" when there are several. A caller can thus recognise the
// only administrator by comparing names.
QString TDataMain::CheckUserAdmin()
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("SELECT UserName, KeyBit FROM Users ORDER BY UserName"));
    ExecOrThrow(q);
    QString result;
    int admins = 0;
    while (q.next()) {
        // Only bit 3 counts, whatever other rights are set: 0x9 & 0x8 gives 0x8 and the user is
        // counted, 0x7 & 0x8 gives 0 and the user is skipped.
        if (!(static_cast<quint64>(q.value(1).toLongLong()) & UserAdminBit))
            continue;
        // The counter is raised before the comparison, so the first hit stores the name and the
        // second replaces it with "*", which later hits only repeat.
        result = ++admins == 1 ? q.value(0).toString() : QStringLiteral("*");
    }
    return result;
}

// The first name in the sort order of the database, or a null text when the table is empty.
QString TDataMain::FirstUser()
{
    QSqlQuery q(Database());
    PrepareOrThrow(q, QStringLiteral("SELECT UserName FROM Users ORDER BY UserName LIMIT 1"));
    ExecOrThrow(q);
    return q.next() ? q.value(0).toString() : QString();
}
