/*
 * Adds replacements to QFont's process-wide substitution table and remembers the families it
 * touched, so that the destructor can clear them again.
 */
#include "Toolkit.h"

#include <QFont>

namespace formkit {

Toolkit::Toolkit() = default;

Toolkit::~Toolkit()
{
    // Drops a family's whole list, including substitutes added elsewhere; a family recorded twice
    // is simply removed twice.
    for (const QString& family : substituted_)
        QFont::removeSubstitutions(family);
}

void Toolkit::SubstituteFonts()
{
    const struct {
        QString family;
        // In order of preference: for "ＭＳ ゴシック", IPAGothic is tried first and IPAPGothic only
        // where that is missing.
        QStringList installed;
    } substitutions[] = {
        {QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}},
        {QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")}},
        {QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")}},
        {QStringLiteral("ＭＳ ゴシック"), {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")}},
        {QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}},
    };
    for (const auto& substitution : substitutions) {
        QFont::insertSubstitutions(substitution.family, substitution.installed);
        substituted_.append(substitution.family);
    }
}

} // namespace formkit
