/*
 * Spots a close request among the application's raw X11 events and runs a callback, leaving the
 * event to go on. The constructor fetches two atoms and installs the filter, which compares client
 * messages with them; the window must outlive the watch.
 */
#include "WindowManagerClose.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string_view>

#ifdef VANTORO_WITH_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace qel {

#ifdef VANTORO_WITH_XCB
namespace {
// Waits for the server's reply; a failed request gives 0, which the constructor takes as no atom.
uint32_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const uint32_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}
}  // namespace
#endif

WindowManagerCloseWatch::WindowManagerCloseWatch(const QWidget& window, std::function<void()> onRequest)
    : window(window), onRequest(std::move(onRequest)) {
#ifdef VANTORO_WITH_XCB
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  protocolsAtom = Atom(x11->connection(), "WM_PROTOCOLS");
  deleteWindowAtom = Atom(x11->connection(), "WM_DELETE_WINDOW");
  if (protocolsAtom && deleteWindowAtom) QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

WindowManagerCloseWatch::~WindowManagerCloseWatch() {
  // The application object may already be gone; removing a filter that was never installed does
  // nothing.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowManagerCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef VANTORO_WITH_XCB
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks an event sent by another client: 161 & 0x7F = 33, a client message.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  // internalWinId() reads the id without creating a native window, as winId() would.
  if (client->format == 32 && client->type == protocolsAtom && client->data.data32[0] == deleteWindowAtom &&
      window.internalWinId() == client->window)
    onRequest();
#else
  (void)eventType;
  (void)message;
#endif
  return false;  // the toolkit goes on with it as ever
}

}  // namespace qel
