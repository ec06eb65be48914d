// A close the window manager asks for (the title bar's close button) while a
// modal box blocks the window never reaches the window's close handler: the
// toolkit drops it. This watch sees the request as it arrives, so the window
// can honour it once the box and the operation behind it have ended. It
// knows the X11 request (WM_DELETE_WINDOW); elsewhere it sees nothing.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;

namespace qel {

class WindowManagerCloseWatch : public QAbstractNativeEventFilter {
 public:
  // Calls onRequest for every close request addressed to the window.
  WindowManagerCloseWatch(const QWidget& window, std::function<void()> onRequest);
  ~WindowManagerCloseWatch() override;
  WindowManagerCloseWatch(const WindowManagerCloseWatch&) = delete;
  WindowManagerCloseWatch& operator=(const WindowManagerCloseWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  const QWidget& window;
  std::function<void()> onRequest;
  uint32_t protocolsAtom = 0;
  uint32_t deleteWindowAtom = 0;
};

}  // namespace qel
