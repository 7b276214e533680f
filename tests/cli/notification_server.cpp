// A desktop's notification server for the tests, on the session bus of dbus-run-session: it
// takes the name org.freedesktop.Notifications, runs a program, writes every notification it
// gets to RECORD and answers it as a person at the desktop would, then exits with the
// program's status.
//
//   notification_server RECORD MODE PROGRAM [ARG...]
//
// MODE: "click" (the notification is clicked: its default action, then it closes), "dismiss"
// (closed without its action) or "plain" (a server that offers no actions nor markup and never
// answers). RECORD gets per notification the lines "app:", "icon:", "summary:", "body:" (line
// breaks as \n), "actions:" (comma-separated), "urgency:", "desktop-entry:" and "---".

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>

#include "NotificationServer.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: notification_server RECORD MODE PROGRAM [ARG...]\n");
    return 2;
  }
  TNotificationServer server(args[1], args[2]);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(KPath, &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "notification_server: cannot serve on the session bus: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(&program, &QProcess::finished, &application,
                   [&application](int code, QProcess::ExitStatus status) {
                     application.exit(status == QProcess::NormalExit ? code : 128);
                   });
  QObject::connect(&program, &QProcess::errorOccurred, &application, [&application](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) application.exit(127);
  });
  program.start(args[3], args.mid(4));
  return application.exec();
}
