#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace formkit {

void LoadToolkitTranslations()
{
    // Owned by the application object: the texts stay as long as the toolkit shows them.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qtbase_ja.qm for Japanese, qtbase_pt_BR.qm or qtbase_pt.qm for Brazilian Portuguese.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace formkit
