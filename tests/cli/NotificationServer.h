#pragma once
// The notification server of notification_server.cpp: records every notification and answers it
// as its mode says.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

inline const QString KPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString KInterface = QStringLiteral("org.freedesktop.Notifications");

class TNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // The record is a file path. Any mode other than "plain" gets the full capabilities, and any
  // mode other than "click" or "dismiss" sends no signals.
  TNotificationServer(QString record, QString mode) : FRecord(std::move(record)), FMode(std::move(mode)) {}

 public slots:
  QStringList GetCapabilities() {
    if (FMode == QStringLiteral("plain")) return {QStringLiteral("body")};
    return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
  }

  // The unnamed uint and int arguments are ignored, so every call gets a new id.
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    QFile file(FRecord);
    // If the file cannot be opened, nothing is recorded, but the id is still returned and the
    // signals are still scheduled.
    if (file.open(QIODevice::Append)) {
      // Newlines in the body become a literal backslash-n, so "a\nb" is recorded as "body:a\nb" on
      // one line. A missing urgency hint is recorded as 0, and each block ends with "---".
      const QString lines = QStringLiteral("app:%1\nicon:%2\nsummary:%3\nbody:%4\nactions:%5\nurgency:%6\ndesktop-entry:%7\n---\n")
                                .arg(app, icon, summary, QString(body).replace(QLatin1Char('\n'), QStringLiteral("\\n")),
                                     actions.join(QLatin1Char(',')), QString::number(hints.value(QStringLiteral("urgency")).toInt()),
                                     hints.value(QStringLiteral("desktop-entry")).toString());
      file.write(lines.toUtf8());
    }
    // The pre-increment makes the first id 1; zero is never handed out.
    const uint id = ++FLastId;
    // The answer comes after the reply, as from a person a moment later.
    if (FMode == QStringLiteral("click")) {
      // The timer has this object as its context, so the lambda is dropped if the server is
      // destroyed first.
      QTimer::singleShot(100, this, [this, id] {
        Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
        Emit(QStringLiteral("NotificationClosed"), {id, 2u});
      });
    } else if (FMode == QStringLiteral("dismiss")) {
      QTimer::singleShot(100, this, [this, id] { Emit(QStringLiteral("NotificationClosed"), {id, 2u}); });
    }
    return id;
  }

  // Does nothing, so closing a notification produces no NotificationClosed signal.
  void CloseNotification(uint) {}

 private:
  // The result of send is not checked, so a failed signal goes unnoticed.
  static void Emit(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(KPath, KInterface, name);
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
  }

  QString FRecord;
  QString FMode;
  uint FLastId = 0;
};
