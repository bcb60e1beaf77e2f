#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

// Under X11, reports each time the window manager tells the frame it draws around one window,
// which it does once it has framed the window and brings no event of Qt's own. Reported after Qt
// has taken the news in. Passes every event on; reports nothing on other platforms.
class WindowFrameChanges : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WindowFrameChanges(QWidget* window);
    ~WindowFrameChanges() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    QPointer<QWidget> m_window;
    std::uint32_t m_frameExtents = 0;
};
