/*
 * Translates debug enum values to codes and names and back, using the ordinal as index into two
 * tables. The tables must therefore keep the order of the enums. An unknown code throws, whereas a
 * name lookup with a value out of range falls back to a default.
 */
#include "base/GlobalTypes.h"

namespace {

// Entry 0 also serves as the name of values outside the table.
const char *const AppNames[] = {"UNDEF?", "HLService", "WinClient", "DBMaintain", "Logger", "TestApp"};
constexpr int AppCount = int(sizeof(AppNames) / sizeof(AppNames[0]));

struct TClassInfo {
    char Id;
    const char *Name;
};
const TClassInfo Classes[] = {{'H', "Hint"}, {'I', "Info"}, {'W', "Warn"}, {'E', "Error"}};
constexpr int ClassCount = int(sizeof(Classes) / sizeof(Classes[0]));

} // namespace

TAppType TGlobalHelper::AppIdToType(QChar Id)
{
    const char16_t c = Id.unicode();
    // The digit's distance from '0' is the ordinal: '3' gives 3, atDBMaintain.
    if (c >= u'0' && c < u'0' + AppCount)
        return TAppType(c - u'0');
    throw TGlobalHelperException(QStringLiteral("Unknown debug app id:") + Id);
}

QChar TGlobalHelper::AppTypeToId(TAppType AppType) { return QChar(u'0' + int(AppType)); }

QString TGlobalHelper::AppTypeToString(TAppType AppType)
{
    const int i = int(AppType);
    return i >= 0 && i < AppCount ? QString::fromLatin1(AppNames[i]) : QString::fromLatin1(AppNames[0]);
}

TClassType TGlobalHelper::ClassIdToType(QChar Id)
{
    // The position found is the ordinal. Case counts, so 'h' is refused.
    for (int i = 0; i < ClassCount; ++i)
        if (Id == QLatin1Char(Classes[i].Id))
            return TClassType(i);
    throw TGlobalHelperException(QStringLiteral("Unknown debug class id:") + Id);
}

QChar TGlobalHelper::ClassTypeToId(TClassType Cl)
{
    const int i = int(Cl);
    return i >= 0 && i < ClassCount ? QChar(QLatin1Char(Classes[i].Id)) : QChar(u'?');
}

QString TGlobalHelper::ClassToString(TClassType Cl)
{
    const int i = int(Cl);
    return i >= 0 && i < ClassCount ? QString::fromLatin1(Classes[i].Name) : QString();
}

QString TGlobalHelper::ClassIdToString(QChar Id) { return ClassToString(ClassIdToType(Id)); }
