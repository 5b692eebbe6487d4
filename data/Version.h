#pragma once
// The program's version; the about box, the problem report and the update check use the texts.
#include <QString>

constexpr int HLVersionMajor = 2;
constexpr int HLVersionMinor = 0;
constexpr int HLVersionRelease = 2;
constexpr int HLVersionBuild = 2511;

// A development build (CMake option HORALOG_DEVELOPMENT_BUILD, on by default for Debug builds):
// the login shows its build kind in crimson.
#ifndef HORALOG_DEVELOPMENT_BUILD
#define HORALOG_DEVELOPMENT_BUILD 0
#endif
constexpr bool HLDevelopmentBuild = HORALOG_DEVELOPMENT_BUILD != 0;

// "V 2.0.2"
inline QString HLVersionShortText()
{
    return QString::asprintf("V %d.%d.%d", HLVersionMajor, HLVersionMinor, HLVersionRelease);
}

// "V 2.0.2.2511"
inline QString HLVersionLongText()
{
    return QString::asprintf("V %d.%d.%d.%d", HLVersionMajor, HLVersionMinor, HLVersionRelease, HLVersionBuild);
}
