// UpDown.h — a spin button. Its two arrows step a 16-bit position between Min and Max. It sits
// beside an associated edit. A step starts from the edit's text and writes the position there.
#pragma once

#include "Controls.h"

#include <QPointer>
#include <optional>

class TUpDown : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TWinControl* Associate READ Associate WRITE SetAssociate)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(bool Wrap READ Wrap WRITE SetWrap)
    Q_PROPERTY(bool ArrowKeys READ ArrowKeys WRITE SetArrowKeys)
    Q_PROPERTY(bool Thousands READ Thousands WRITE SetThousands)

public:
    explicit TUpDown(TComponent* AOwner);
    ~TUpDown() override;

    // The edit beside whose right edge the button places itself. The edit shows the position. A
    // step starts from the number in its text.
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* value);

    // Min, Max and Position are 16-bit signed. Larger values keep their low 16 bits. A new range
    // applies from the next step on and leaves the position alone.
    int Min() const { return min_; }
    void SetMin(int value) { min_ = qint16(value); }
    int Max() const { return max_; }
    void SetMax(int value) { max_ = qint16(value); }
    int Position() const { return position_; }
    // Also written into the associated edit's text.
    void SetPosition(int value);
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    // False: stepping stops at either end. True: stepping goes on from the other end.
    bool Wrap() const { return wrap_; }
    void SetWrap(bool value) { wrap_ = value; }
    // Up and Down in the associated edit step the button while it is shown and enabled.
    bool ArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(bool value) { arrowKeys_ = value; }
    // Positions of 1000 and more are written with thousands separators.
    bool Thousands() const { return thousands_; }
    void SetThousands(bool value) { thousands_ = value; }

    // One step towards Max (up) or towards Min (down), from the number in the associate's text.
    void StepUp() { Step(+1); }
    void StepDown() { Step(-1); }

protected:
    // The arrow keys in the associated edit step the spin button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int direction);
    // The number the associate's text shows, if it shows one.
    std::optional<int> AssociateNumber() const;
    QString FormatPosition() const;
    void WriteAssociate();

    QPointer<TWinControl> associate_;
    qint16 min_ = 0;
    qint16 max_ = 100;
    qint16 position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
    bool arrowKeys_ = true;
    bool thousands_ = true;
};
