// Edit.h — a one-line text edit. It raises a change event on every actual change of its text, and a
// click event on mouse clicks.
#pragma once

#include "Controls.h"

class TEdit : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TEdit(TComponent* AOwner);

    QString Text() const override;
    // Setting the text it already has changes nothing and raises no OnChange.
    void SetText(const QString& value) override;
    // 0: no limit on the text's length.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    // The input method to use in this edit. The desktop's input method framework chooses it.
    QString ImeName() const { return imeName_; }
    void SetImeName(const QString& value) { imeName_ = value; }

    TNotifyEvent OnChange() const { return onChange_; }
    void SetOnChange(const TNotifyEvent& value) { onChange_ = value; }
    // Raised after every actual change of the text: typed, pasted, cut or set.
    virtual void Change();

protected:
    void ColorChanged() override;
    void WidgetMade() override;

private:
    void SetPalette();

    int maxLength_ = 0;
    // The text, until the widget is made. A line edit lays its text out, which loads the text
    // shaper and its fonts. A dialog read at start-up and never opened does not need them.
    QString kept_;
    QString imeName_;
    TNotifyEvent onChange_;
};
