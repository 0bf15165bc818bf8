// FormText_fuzz.cpp — libFuzzer entry for the form-description reader and printer. Any bytes must either read
// or fail with an EReadError whose message names the source and the line. Whatever reads must print as text
// that reads back to the same form. Anything else is a finding: a crash, another exception, a sanitizer
// report, a message of another shape, a form the printed text changes.
#include "Exception.h"
#include "FormText.h"
#include "FormWrite.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// "Error reading form fuzz.dfm: line N: what", one line, no full stop at the end.
bool WellFormed(const QString& message)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^Error reading form fuzz\.dfm: line [1-9][0-9]*: [^\n\r]*[^.\n\r ]$)"));
    return shape.match(message).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    formkit::FormObject form;
    try {
        form = formkit::ReadFormText(bytes, QStringLiteral("fuzz.dfm"));
    } catch (const EReadError& error) {
        if (!WellFormed(error.Message)) {
            std::fprintf(stderr, "FormText_fuzz: badly formed message: %s\n", error.what());
            std::abort();
        }
        return 0;
    }
    if (form.className.isEmpty() || form.name.isEmpty()) {
        std::fprintf(stderr, "FormText_fuzz: read an object without a name or class\n");
        std::abort();
    }
    const QByteArray printed = formkit::WriteFormText(form);
    try {
        const formkit::FormObject again = formkit::ReadFormText(printed, QStringLiteral("printed.dfm"));
        if (!formkit::SameForm(again, form) || again.lineBreak != form.lineBreak) {
            std::fprintf(stderr, "FormText_fuzz: the printed text reads as another form:\n%s\n", printed.constData());
            std::abort();
        }
    } catch (const EReadError& error) {
        std::fprintf(stderr, "FormText_fuzz: the printed text does not read: %s\n%s\n", error.what(),
                     printed.constData());
        std::abort();
    }
    return 0;
}
