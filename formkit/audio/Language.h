// Language.h — the language of the texts of a failed open: Japanese or English, as the user's
// languages rank them. The toolkit chooses its own translations from the same list.
#pragma once

#include <QLocale>
#include <QString>

namespace formkit {

// True where the user's languages name Japanese before English (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, as the toolkit reads them); English otherwise.
inline bool InJapanese()
{
    for (const QString& name : QLocale().uiLanguages()) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Japanese)
            return true;
        if (language == QLocale::English)
            return false;
    }
    return false;
}

// The text in the user's language.
inline QString InUserLanguage(const QString& english, const QString& japanese)
{
    return InJapanese() ? japanese : english;
}

} // namespace formkit
