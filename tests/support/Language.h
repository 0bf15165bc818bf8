// Language.h — the language a test runs in, as the user's environment names it. ctest runs the
// tests that read the layer's texts once in an English and once in a Japanese locale.
#pragma once

#include <QString>
#include <QtGlobal>

namespace langtest {

// LC_ALL, else LANG, as a user sets them; Japanese when it names a Japanese locale.
inline bool Japanese()
{
    QString name = qEnvironmentVariable("LC_ALL");
    if (name.isEmpty())
        name = qEnvironmentVariable("LANG");
    return name.startsWith(QLatin1String("ja"));
}

// The text of the test's language.
inline QString Text(const char* english, const char* japanese)
{
    return QString::fromUtf8(Japanese() ? japanese : english);
}

} // namespace langtest
