/*
 * Builds a form from its stored text description, in passes whose order matters. Components are
 * made and their plain properties set in one walk down the description, while properties that
 * refer to handlers or other components are put aside and resolved once every component exists.
 * The form class's own component members are filled after that, and the loaded notices come last,
 * the form's after those of its components. A mismatch between description and classes ends the
 * build with an EReadError that names the form.
 */
#include "FormBuilder.h"

#include "Exception.h"
#include "FormText.h"
#include "Forms.h"

#include <QFile>
#include <QMetaProperty>

namespace formkit {

namespace {

// Serves one build: the lists of fixups and created components only grow. It deletes nothing when
// a build fails, so components made by then stay as they are.
class Builder {
public:
    explicit Builder(TForm* form) : form_(form) {}

    void Build(const FormObject& root)
    {
        // Set before anything can fail, since Fail puts this name in its message.
        formName_ = root.name;
        // Stays in scope until Build returns or throws, so it spans the property writes, the
        // fixups and the Loaded calls.
        const FormReading reading;
        const QString className = QString::fromLatin1(form_->metaObject()->className());
        if (root.className != className)
            Fail(QStringLiteral("the description is of class %1, not %2").arg(root.className, className));
        form_->SetName(root.name);
        for (const FormProperty& property : root.properties)
            SetProperty(form_, root.name, property);
        CreateChildren(form_, root);
        ResolveFixups();
        FillMembers();
        // Two loops, so that every component is finished before the first Loaded runs and may look
        // at another one. Both go in creation order, an enclosing component before those inside
        // it.
        for (TComponent* component : created_)
            FormReading::Finish(component);
        for (TComponent* component : created_)
            component->Loaded();
        form_->Loaded();
    }

private:
    // A reference waiting for its component or handler. It keeps the full property path, because
    // the description's entry is no longer at hand when a failure has to be reported.
    struct Fixup {
        QObject* target;
        QMetaProperty property;
        QString name;
        QString where;
    };

    [[noreturn]] void Fail(const QString& what) const
    {
        throw EReadError(QStringLiteral("Error reading form %1: %2").arg(formName_, what));
    }

    // Goes depth first. Whatever the nesting, each component is created with the form as its
    // owner, and the enclosing component learns of it through ReadChild, before the child's
    // properties are set.
    void CreateChildren(TComponent* enclosing, const FormObject& object)
    {
        for (const FormObject& child : object.children) {
            if (child.inherited)
                Fail(QStringLiteral("component %1 is marked inherited, which this form cannot be").arg(child.name));
            // Names are one flat set for the whole form, its own name included, because fixups and
            // members find components by name alone. A missing name is refused here too.
            if (child.name.isEmpty() || child.name == formName_ || form_->FindComponent(child.name))
                Fail(QStringLiteral("a component named %1 already exists").arg(child.name));
            TComponent* component = CreateComponent(child.className, form_);
            if (!component)
                Fail(QStringLiteral("class %1 of component %2 is not known").arg(child.className, child.name));
            component->SetName(child.name);
            created_.append(component);
            enclosing->ReadChild(component);
            for (const FormProperty& property : child.properties)
                SetProperty(component, child.name, property);
            CreateChildren(component, child);
        }
    }

    void SetProperty(QObject* component, const QString& componentName, const FormProperty& stored)
    {
        const QString where = componentName + QLatin1Char('.') + stored.path;
        const QStringList parts = stored.path.split(QLatin1Char('.'));
        QObject* target = component;
        // Walks all but the last part of a dotted path. For A.B.C it reads A from the component
        // and B from A, leaving C to be set on B. A part that is absent, null or no object ends
        // the build.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const int index = target->metaObject()->indexOfProperty(parts[i].toLatin1().constData());
            QObject* inner = index < 0 ? nullptr : target->metaObject()->property(index).read(target).value<QObject*>();
            if (!inner)
                Fail(QStringLiteral("property %1 does not exist").arg(where));
            target = inner;
        }
        const int index = target->metaObject()->indexOfProperty(parts.last().toLatin1().constData());
        if (index < 0)
            Fail(QStringLiteral("property %1 does not exist").arg(where));
        const QMetaProperty property = target->metaObject()->property(index);
        if (!property.isWritable())
            Fail(QStringLiteral("property %1 cannot be set").arg(where));
        const FormValue& value = stored.value;
        const QMetaType type = property.metaType();

        // The handler or component named may come later in the description, so only the identifier
        // is checked now and ResolveFixups does the write.
        if (type == QMetaType::fromType<TNotifyEvent>() || (type.flags() & QMetaType::PointerToQObject)) {
            if (value.kind != FormValue::Kind::Identifier)
                Fail(QStringLiteral("invalid value for property %1").arg(where));
            fixups_.append({target, property, value.text, where});
            return;
        }
        const QVariant converted = Convert(property, value);
        if (!converted.isValid())
            Fail(QStringLiteral("invalid value for property %1").arg(where));
        try {
            if (!property.write(target, converted))
                Fail(QStringLiteral("invalid value for property %1").arg(where));
        } catch (const EReadError& error) {
            Fail(QStringLiteral("property %1: %2").arg(where, error.Message));
        }
    }

    // Gives an invalid variant when the stored kind does not suit the property's type. The caller
    // turns that into an error.
    static QVariant Convert(const QMetaProperty& property, const FormValue& value)
    {
        using Kind = FormValue::Kind;
        if (property.isEnumType()) {
            const QMetaEnum enumerator = property.enumerator();
            bool ok = false;
            int number = 0;
            if (enumerator.isFlag() && value.kind == Kind::Set) {
                // The names are joined as A|B, the form in which keysToValue combines flags. An
                // empty set skips that call and leaves ok false, so the next statement accepts it
                // as 0.
                number = value.items.isEmpty()
                             ? 0
                             : enumerator.keysToValue(value.items.join(QLatin1Char('|')).toLatin1(), &ok);
                ok = ok || value.items.isEmpty();
            } else if (!enumerator.isFlag() && value.kind == Kind::Identifier) {
                number = enumerator.keyToValue(value.text.toLatin1().constData(), &ok);
            }
            return ok ? QVariant(number) : QVariant();
        }
        switch (property.metaType().id()) {
        case QMetaType::Bool:
            if (value.kind == Kind::Identifier && value.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            if (value.kind == Kind::Identifier && value.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return false;
            return {};
        case QMetaType::Int:
            // Accepts -2147483648 to 4294967295, so a 32-bit pattern may be written unsigned.
            // Values above 2147483647 wrap to negative: 4294967295 becomes -1.
            if (value.kind == Kind::Integer && value.integer >= std::numeric_limits<qint32>::min()
                && value.integer <= std::numeric_limits<quint32>::max())
                return int(static_cast<qint32>(value.integer));
            if (value.kind == Kind::Identifier) {
                if (const std::optional<int> constant = IdentToInt(value.text))
                    return *constant;
            }
            return {};
        case QMetaType::Double:
            if (value.kind == Kind::Float)
                return value.real;
            // A real property may be stored as a whole number: 3 gives 3.0.
            if (value.kind == Kind::Integer)
                return double(value.integer);
            return {};
        case QMetaType::QString:
            return value.kind == Kind::String ? QVariant(value.text) : QVariant();
        case QMetaType::QByteArray:
            return value.kind == Kind::Binary ? QVariant(value.bytes) : QVariant();
        case QMetaType::QStringList:
            return value.kind == Kind::StringList ? QVariant(value.items) : QVariant();
        default:
            return {};
        }
    }

    QObject* Find(const QString& name) const
    {
        // No component can bear the form's name, as CreateChildren refuses it, so this match is
        // unambiguous.
        if (name == formName_)
            return form_;
        return form_->FindComponent(name);
    }

    void ResolveFixups()
    {
        for (const Fixup& fixup : fixups_) {
            if (fixup.property.metaType() == QMetaType::fromType<TNotifyEvent>()) {
                const QMetaMethod handler = FindHandler(fixup.name);
                if (!handler.isValid())
                    Fail(QStringLiteral("%1 names the handler %2, which the form does not have")
                             .arg(fixup.where, fixup.name));
                // The handler is bound to the form, whichever object the event property belongs
                // to.
                fixup.property.write(fixup.target, QVariant::fromValue(TNotifyEvent(form_, handler)));
                continue;
            }
            QObject* component = Find(fixup.name);
            if (!component)
                Fail(QStringLiteral("%1 names the component %2, which the form does not have")
                         .arg(fixup.where, fixup.name));
            Assign(fixup.target, fixup.property, component, fixup.where);
        }
    }

    // The match is case-sensitive and needs exactly one parameter, a TObject or QObject pointer by
    // its written type name. Inherited methods count too. Without a match the method returned is
    // invalid, which the caller tests.
    QMetaMethod FindHandler(const QString& name) const
    {
        const QMetaObject* meta = form_->metaObject();
        const QByteArray wanted = name.toLatin1();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.name() == wanted && method.parameterCount() == 1
                && (method.parameterTypeName(0) == "TObject*" || method.parameterTypeName(0) == "QObject*"))
                return method;
        }
        return {};
    }

    void Assign(QObject* target, const QMetaProperty& property, QObject* component, const QString& where) const
    {
        const QMetaObject* wanted = property.metaType().metaObject();
        if (wanted && !component->metaObject()->inherits(wanted))
            Fail(QStringLiteral("%1: component %2 is a %3 where a %4 is needed")
                     .arg(where, component->objectName(), QString::fromLatin1(component->metaObject()->className()),
                          QString::fromLatin1(wanted->className())));
        // The variant must have the property's exact pointer type, so it is built from the address
        // of a pointer, whose value it copies.
        QObject* pointer = component;
        property.write(target, QVariant(property.metaType(), &pointer));
    }

    // Every member the form class declares as a component is filled with the component of its name.
    void FillMembers()
    {
        const QMetaObject* meta = form_->metaObject();
        // Property indexes run from base class to derived, so starting at TForm's count leaves
        // only those declared below TForm.
        for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!(property.metaType().flags() & QMetaType::PointerToQObject))
                continue;
            const QString name = QString::fromLatin1(property.name());
            TComponent* component = form_->FindComponent(name);
            if (!component)
                Fail(QStringLiteral("the form has no component %1 for its member of that name").arg(name));
            Assign(form_, property, component, name);
        }
    }

    TForm* form_;
    QString formName_;
    QList<Fixup> fixups_;
    QList<TComponent*> created_;
};

} // namespace

// The current description source goes first. If it has no text for the class, the form's own path
// is read. No path or an unreadable file gives an empty result, which BuildForm reports as an
// error.
QByteArray FormDescription(const TForm* form)
{
    const QString className = QString::fromLatin1(form->metaObject()->className());
    if (const DescriptionSource* source = DescriptionSource::Current()) {
        if (QByteArray text = source->Description(className); !text.isEmpty())
            return text;
    }
    if (form->DescriptionPath().isEmpty())
        return {};
    QFile file(form->DescriptionPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BuildForm(TForm* form)
{
    const QString className = QString::fromLatin1(form->metaObject()->className());
    const QByteArray text = FormDescription(form);
    if (text.isEmpty())
        throw EReadError(QStringLiteral("Error reading form %1: there is no stored description of it").arg(className));
    BuildForm(form, ReadFormText(text, className));
}

void BuildForm(TForm* form, const FormObject& description)
{
    Builder(form).Build(description);
}

} // namespace formkit
