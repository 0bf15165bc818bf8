/*
 * Writes a QString as UTF-8 between double quotes.
 */
#include "Printers.h"

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
