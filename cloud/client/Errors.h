#pragma once
// Exception classes of the cloud client, one per area. Each carries an English message that
// never contains a token, a password or an address with "key=" or "auth=".
#include <QString>

#include <stdexcept>

#define HORALOG_CLOUD_EXCEPTION(Name)                                                        \
    class Name : public std::runtime_error {                                                 \
    public:                                                                                  \
        explicit Name(const QString &msg) : std::runtime_error(msg.toStdString()) {}         \
        explicit Name(const char *msg) : std::runtime_error(msg) {}                          \
        QString Message() const { return QString::fromUtf8(what()); }                        \
    };

HORALOG_CLOUD_EXCEPTION(EID64)
HORALOG_CLOUD_EXCEPTION(EFirestoreDocument)
HORALOG_CLOUD_EXCEPTION(EFirestoreListener)
HORALOG_CLOUD_EXCEPTION(EFirestoreDatabase)
HORALOG_CLOUD_EXCEPTION(EFirebaseUser)
HORALOG_CLOUD_EXCEPTION(EFirebaseAuthentication)
HORALOG_CLOUD_EXCEPTION(EStorageObject)
HORALOG_CLOUD_EXCEPTION(EFirebaseConfiguration)
HORALOG_CLOUD_EXCEPTION(ERTDBListener)
HORALOG_CLOUD_EXCEPTION(EFirebaseFunctions)
HORALOG_CLOUD_EXCEPTION(EVisionML)
HORALOG_CLOUD_EXCEPTION(EGeminiAIRequest)

#undef HORALOG_CLOUD_EXCEPTION

// A failed request: a refusal of the server (its HTTP status and the "status" of its error
// body, such as "ALREADY_EXISTS" or "PERMISSION_DENIED"), or a failure without an answer
// (transport, unreadable answer: HTTP status 0).
class EFirebaseResponse : public std::runtime_error {
public:
    explicit EFirebaseResponse(const QString &msg, int HttpStatus = 0, const QString &Status = QString())
        : std::runtime_error(msg.toStdString()), fHttpStatus(HttpStatus), fStatus(Status)
    {
    }
    explicit EFirebaseResponse(const char *msg) : std::runtime_error(msg) {}
    QString Message() const { return QString::fromUtf8(what()); }
    int HttpStatus() const { return fHttpStatus; }
    QString Status() const { return fStatus; }

private:
    int fHttpStatus = 0;
    QString fStatus;
};

// The message of any exception as text (std::exception::what() is UTF-8 here).
inline QString ExceptionMessage(const std::exception &e) { return QString::fromUtf8(e.what()); }
