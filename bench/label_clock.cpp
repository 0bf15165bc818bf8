// label_clock: a plain toolkit clock, the way the toolkit's own examples would write one. A frameless
// QLabel, a 500 ms timer, and on each tick the text "hh:mm", or "hh mm" in odd seconds.
// instructions_bench.py counts its instructions beside the clock's: what the toolkit's usual way of
// drawing a changing text costs.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    // As the clock and toolkit_floor run: the toolkit's own event loop, no shared-memory flushes.
    qputenv("QT_NO_GLIB", "1");
    qputenv("QT_XCB_NO_MITSHM", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowFlags(Qt::FramelessWindowHint);
    label.setAlignment(Qt::AlignCenter);
    label.setFont(QFont(QStringLiteral("Times New Roman"), 20));
    label.resize(100, 42);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&label] {
        const QTime now = QTime::currentTime();
        label.setText(now.toString(now.second() % 2 ? QStringLiteral("hh mm") : QStringLiteral("hh:mm")));
    });
    timer.start(500);
    label.show();
    return app.exec();
}
