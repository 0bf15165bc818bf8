// CheckBox.h — a check box with a caption; OnClick follows every change of its tick.
#pragma once

#include "Controls.h"

class TCheckBox : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    explicit TCheckBox(TComponent* AOwner);

    bool Checked() const;
    // A change of the tick raises OnClick, as a click or Space on the box does.
    void SetChecked(bool value);
    void SetCaption(const QString& value) override;
};
