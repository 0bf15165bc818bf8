/*
 * Describes the wanted monitors as JSON in a temporary directory and points Qt's offscreen
 * platform at that file through the environment, which Qt reads when the application object is
 * created.
 */
#include "OffscreenScreens.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace formtest {

bool OffscreenScreens::Use(const QList<Screen>& screens)
{
    QJsonArray layout;
    for (const Screen& screen : screens) {
        layout.append(QJsonObject{{QStringLiteral("name"), screen.name},
                                  {QStringLiteral("x"), screen.geometry.x()},
                                  {QStringLiteral("y"), screen.geometry.y()},
                                  {QStringLiteral("width"), screen.geometry.width()},
                                  {QStringLiteral("height"), screen.geometry.height()},
                                  {QStringLiteral("logicalDpi"), screen.dpi},
                                  {QStringLiteral("logicalBaseDpi"), 96},
                                  {QStringLiteral("dpr"), 1}});
    }
    QFile file(dir_.filePath(QStringLiteral("screens.json")));
    if (!dir_.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("screens"), layout}}).toJson();
    if (file.write(text) != text.size())
        return false;
    // Closing flushes the buffered text, so the file is complete on disk before the platform reads
    // it.
    file.close();
    // Set last, so that a layout that failed to open or write leaves the earlier platform choice
    // in place.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
    return true;
}

} // namespace formtest
