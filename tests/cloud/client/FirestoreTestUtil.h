#pragma once
// Small helpers of the Firestore tests: JSON from text, the text of a thrown message, and a
// guard that runs a test in a given local time zone.
#include "cloud/client/FirebaseHelpers.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

inline TJSON J(const char *text) { return TJSON::parse(text); }

// The message of the exception of type E that Action raises; "<no exception>" when none.
template <class E>
std::string MessageOf(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const E &e) {
        return e.what();
    }
    return "<no exception>";
}

class TZoneGuard {
public:
    explicit TZoneGuard(const char *Zone)
    {
        const char *old = std::getenv("TZ");
        fHad = old != nullptr;
        if (fHad)
            fOld = old;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TZoneGuard()
    {
        if (fHad)
            setenv("TZ", fOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool fHad = false;
    std::string fOld;
};
