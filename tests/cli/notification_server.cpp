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
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

namespace {

const QString KPath = QStringLiteral("/org/freedesktop/Notifications");
const QString KInterface = QStringLiteral("org.freedesktop.Notifications");

class TNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  TNotificationServer(QString record, QString mode) : FRecord(std::move(record)), FMode(std::move(mode)) {}

 public slots:
  QStringList GetCapabilities() {
    if (FMode == QStringLiteral("plain")) return {QStringLiteral("body")};
    return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
  }

  uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    QFile file(FRecord);
    if (file.open(QIODevice::Append)) {
      const QString lines = QStringLiteral("app:%1\nicon:%2\nsummary:%3\nbody:%4\nactions:%5\nurgency:%6\ndesktop-entry:%7\n---\n")
                                .arg(app, icon, summary, QString(body).replace(QLatin1Char('\n'), QStringLiteral("\\n")),
                                     actions.join(QLatin1Char(',')), QString::number(hints.value(QStringLiteral("urgency")).toInt()),
                                     hints.value(QStringLiteral("desktop-entry")).toString());
      file.write(lines.toUtf8());
    }
    const uint id = ++FLastId;
    // The answer comes after the reply, as from a person a moment later.
    if (FMode == QStringLiteral("click")) {
      QTimer::singleShot(100, this, [this, id] {
        Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
        Emit(QStringLiteral("NotificationClosed"), {id, 2u});
      });
    } else if (FMode == QStringLiteral("dismiss")) {
      QTimer::singleShot(100, this, [this, id] { Emit(QStringLiteral("NotificationClosed"), {id, 2u}); });
    }
    return id;
  }

  void CloseNotification(uint) {}

 private:
  static void Emit(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(KPath, KInterface, name);
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
  }

  QString FRecord;
  QString FMode;
  uint FLastId = 0;
};

}  // namespace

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

#include "notification_server.moc"
