#pragma once
// The notification server's word on the notifications of this process: an action chosen, or a
// notification closed. It listens from before a notification is sent, so that no quick answer
// is missed.

#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

// The key of the action a click on the notification itself chooses.
inline const QString KOpenAction = QStringLiteral("default");

class TNotificationAnswers : public QObject {
  Q_OBJECT
 public:
  // Whether notification Id's action was chosen; waits for the answer, 12 hours at most (gone
  // by the next morning's report).
  bool Opened(uint id) {
    constexpr int KWaitLimitMs = 12 * 60 * 60 * 1000;
    QEventLoop loop;
    QObject::connect(this, &TNotificationAnswers::Answered, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(KWaitLimitMs);
    while (!FAnswers.contains(id) && limit.isActive()) loop.exec();
    return FAnswers.value(id, false);
  }

 signals:
  void Answered();

 public slots:
  void ActionInvoked(uint id, const QString& key) {
    if (!FAnswers.contains(id)) FAnswers.insert(id, key == KOpenAction);
    emit Answered();
  }
  void NotificationClosed(uint id, uint /*reason*/) {
    if (!FAnswers.contains(id)) FAnswers.insert(id, false);
    emit Answered();
  }

 private:
  QHash<uint, bool> FAnswers;
};
