// FormBuild_fuzz.cpp — libFuzzer entry for building a whole form from any description. The text is read,
// then built as a probe form. The probe creates the components it names, sets their properties, pictures
// and references, and runs their Loaded hooks. Any bytes must give a form or an EReadError whose message
// names the form. A crash, another exception or a sanitizer report is a finding.
//
// Whatever class the description's first object names, it is built as the probe. Every event it binds is
// bound to the probe's one handler. So the real forms are good seeds, and their builds run to the end.
#include "Application.h"
#include "Exception.h"
#include "FormBuilder.h"
#include "FormText.h"
#include "Forms.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class TFuzzProbe : public TForm {
    Q_OBJECT
public:
    explicit TFuzzProbe(TComponent* Owner) : TForm(Owner) {}
    Q_INVOKABLE void Handler(TObject*) {}
};

namespace {

void BindEventsToHandler(formkit::FormObject& object)
{
    for (formkit::FormProperty& property : object.properties) {
        const QString last = property.path.section(QLatin1Char('.'), -1);
        if (last.startsWith(QLatin1String("On")) && property.value.kind == formkit::FormValue::Kind::Identifier)
            property.value.text = QStringLiteral("Handler");
    }
    for (formkit::FormObject& child : object.children)
        BindEventsToHandler(child);
}

[[noreturn]] void Finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FormBuild_fuzz: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

// The toolkit keeps fontconfig's patterns in its font caches to the end of the process. It lets some go
// unreleased as it ends, depending on which fonts the run asked for. A leak an input makes is still
// found: libFuzzer checks for leaks after each input that allocated more than it freed.
extern "C" const char* __asan_default_options()
{
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new TApplication; // sets Application
    // At the end of a run the application object ends, and the toolkit with it.
    std::atexit([] { delete Application; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    formkit::FormObject description;
    try {
        description = formkit::ReadFormText(bytes, QStringLiteral("fuzz.dfm"));
    } catch (const EReadError&) {
        return -1; // the reader has its own target; keep such inputs out of this corpus
    }
    description.className = QString::fromLatin1(TFuzzProbe::staticMetaObject.className());
    BindEventsToHandler(description);

    auto* form = new TFuzzProbe(Application);
    try {
        formkit::BuildForm(form, description);
    } catch (const EReadError& error) {
        if (!error.Message.startsWith(QStringLiteral("Error reading form ")))
            Finding("badly formed message", error.Message);
    }
    delete form;
    // Objects the form let go of with deleteLater end here, not in a later input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

#include "FormBuild_fuzz.moc"
