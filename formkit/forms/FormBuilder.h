// FormBuilder.h — builds a form from its stored description. It creates the components by class
// name and sets their properties by name. It binds events to the form's handlers and fills the
// form's members. A failure's message names the form, the component and the property.
#pragma once

#include "SoleInstance.h"

#include <QByteArray>
#include <QString>

class TForm;

namespace formkit {

struct FormObject;

// Builds `form` from the description of its class. Throws EReadError.
void BuildForm(TForm* form);
void BuildForm(TForm* form, const FormObject& description);

// Gives descriptions in place of the stored ones while it lives. Tests make one (tests/support), to
// build forms from descriptions of their own.
class DescriptionSource : public SoleInstance<DescriptionSource> {
public:
    // The description to build a form of the class from; empty: its stored one.
    virtual QByteArray Description(const QString& className) const = 0;

protected:
    ~DescriptionSource() = default;
};

// The stored description of a form: the file its class names, unless a DescriptionSource gives
// another. Empty when there is none.
QByteArray FormDescription(const TForm* form);

} // namespace formkit
