#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

// Under X11, reports the window manager's requests to close one window (its title bar's close
// button), those included that Qt drops while a modal window blocks that window. Passes every
// event on; reports nothing on other platforms.
class WindowCloseRequests : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WindowCloseRequests(QWidget* window);
    ~WindowCloseRequests() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void requested();

private:
    QPointer<QWidget> m_window;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
};
