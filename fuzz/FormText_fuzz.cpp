// FormText_fuzz.cpp — libFuzzer entry for the form-description reader: any bytes must either read or fail
// with EReadError; anything else (a crash, another exception, a sanitizer report) is a finding.
#include "Exception.h"
#include "FormText.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const formkit::FormObject form = formkit::ReadFormText(bytes, QStringLiteral("fuzz.dfm"));
        (void)form;
    } catch (const EReadError&) {
    }
    return 0;
}
