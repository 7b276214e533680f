/*
 * Sends the notice to the desktop notification server over the session bus. The steps run in
 * order: an application object for the call, the bus, the server's capabilities, then connecting
 * the answer signals before Notify is called, then asking the answers object about that
 * notification's id. A server without actions gets a plain notification, and nothing waits for it.
 */
#include "receipt/ExpiryNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <ostream>

#include "receipt/CallApplication.h"
#include "receipt/NotificationAnswers.h"

namespace {

const QString KService = QStringLiteral("org.freedesktop.Notifications");
const QString KPath = QStringLiteral("/org/freedesktop/Notifications");
const QString KInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr uchar KNormalUrgency = 1;
constexpr uchar KCriticalUrgency = 2;

void Listen(QDBusConnection& bus, TNotificationAnswers& answers) {
  // The slot signatures must match the signals' arguments: ActionInvoked carries the id and the
  // action key, NotificationClosed the id and the reason.
  bus.connect(KService, KPath, KInterface, QStringLiteral("ActionInvoked"), &answers,
              SLOT(ActionInvoked(uint, QString)));
  bus.connect(KService, KPath, KInterface, QStringLiteral("NotificationClosed"), &answers,
              SLOT(NotificationClosed(uint, uint)));
}

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A body that the server reads as markup gets its text escaped: a product named "<b>" stays text.
QString BodyFor(const TExpiryNotice& notice, const QStringList& capabilities) {
  const QString body = Text(notice.Body);
  return capabilities.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
}

QVariantMap Hints(const TExpiryNotice& notice) {
  // The urgency hint goes as a uchar, the byte type the protocol expects. It is critical only when
  // something has expired.
  return {{QStringLiteral("urgency"), QVariant::fromValue(notice.Urgent ? KCriticalUrgency : KNormalUrgency)},
          {QStringLiteral("desktop-entry"), QStringLiteral("cz.lhutnik.Lhutnik")}};
}

}  // namespace

bool ShowExpiryNotification(const TExpiryNotice& notice, const std::filesystem::path& program, std::ostream& err) {
  // This object is kept until the call returns, because the bus needs an application object. A
  // host that already has one gets nullptr and keeps its own.
  const auto application = ApplicationForTheCall<QCoreApplication>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    err << "lhutnik report: cannot reach the session bus for the notification: "
        << bus.lastError().message().toStdString() << "\n";
    return false;
  }
  QDBusInterface server(KService, KPath, KInterface, bus);
  const QDBusReply<QStringList> capabilities = server.call(QStringLiteral("GetCapabilities"));
  // A failed GetCapabilities counts as no actions, so the notification is still sent, only without
  // the button.
  const bool withAction = capabilities.isValid() && capabilities.value().contains(QStringLiteral("actions"));
  // Actions go as pairs of key and label: the key comes back in ActionInvoked, and the label is
  // shown.
  const QStringList actions = withAction ? QStringList{KOpenAction, QStringLiteral("Otevřít Lhůtník")} : QStringList{};
  TNotificationAnswers answers;
  if (withAction) Listen(bus, answers);
  // The arguments are the app name, a replaces-id of 0 for a new notification, the icon, the
  // summary, the body, the actions, the hints, and an expire timeout of -1, which leaves the
  // timeout to the server. An invalid capabilities reply gives an empty list, so the body is not
  // escaped.
  const QDBusReply<uint> id = server.call(QStringLiteral("Notify"), QStringLiteral("Lhůtník"), 0u,
                                          QStringLiteral("cz.lhutnik.Lhutnik"), Text(notice.Summary),
                                          BodyFor(notice, capabilities.value()), actions, Hints(notice), -1);
  if (!id.isValid()) {
    err << "lhutnik report: no notification could be shown: " << id.error().message().toStdString() << "\n";
    return false;
  }
  // The answer is waited for only when actions were offered. Failing to start the program only
  // writes a line, and true is still returned because the notification was shown.
  if (withAction && answers.Opened(id.value()) &&
      !QProcess::startDetached(QString::fromStdString(program.string()), {QStringLiteral("--lhuty")}))
    err << "lhutnik report: cannot start " << program.string() << "\n";
  return true;
}
