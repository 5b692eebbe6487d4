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
HORALOG_CLOUD_EXCEPTION(EFirebaseResponse)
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

// The message of any exception as text (std::exception::what() is UTF-8 here).
inline QString ExceptionMessage(const std::exception &e) { return QString::fromUtf8(e.what()); }
