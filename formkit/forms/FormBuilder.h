// FormBuilder.h — builds a form from its stored description. It creates the components by class
// name and sets their properties by name. It binds events to the form's handlers and fills the
// form's members. A failure's message names the form, the component and the property.
#pragma once

#include <QByteArray>
#include <QString>

class TForm;

namespace formkit {

struct FormObject;

// Builds `form` from the description of its class. Throws EReadError.
void BuildForm(TForm* form);
void BuildForm(TForm* form, const FormObject& description);

// The stored description of a form: the file its class names, unless one was put in its place
// with SetFormDescription. Empty when there is none.
QByteArray FormDescription(const TForm* form);
// Tests build forms from descriptions of their own; an empty text removes the replacement.
void SetFormDescription(const QString& className, const QByteArray& text);

} // namespace formkit
