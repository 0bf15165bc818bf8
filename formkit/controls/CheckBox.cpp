#include "CheckBox.h"

#include "PixelDpi.h"

#include <QCheckBox>

namespace {

QCheckBox* Box(const TCheckBox* control)
{
    return static_cast<QCheckBox*>(control->Widget());
}

} // namespace

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, new formkit::AtPixelDpi<QCheckBox>)
{
    SetBounds(0, 0, 97, 17);
    // The tick has already changed when the handler runs, whichever way it was changed.
    connect(Box(this), &QCheckBox::toggled, this, [this] { Click(); });
}

bool TCheckBox::Checked() const
{
    return Box(this)->isChecked();
}

void TCheckBox::SetChecked(bool value)
{
    Box(this)->setChecked(value);
}

void TCheckBox::SetCaption(const QString& value)
{
    TWinControl::SetCaption(value);
    Box(this)->setText(value);
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TCheckBox::staticMetaObject, formkit::Make<TCheckBox>);

} // namespace
