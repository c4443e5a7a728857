// The disk service's half that speaks D-Bus (through Qt), built as a module
// of its own that DiskService.cpp loads when a drive first needs the
// service: a scan of a drive this user may read never loads Qt.
#include "platform/udisks/DiskServiceModule.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QThread>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <optional>

namespace platform::udisks {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kErrorPrefix = QStringLiteral("org.freedesktop.UDisks2.Error.");
// A person may take their time over the password dialog.
constexpr int kAskingTimeoutMs = 30 * 60 * 1000;
constexpr int kQueryTimeoutMs = 10 * 1000;

// Qt D-Bus wants an application object; the terminal program has none.
void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "salvix";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives as long as the process
}

// A connection of its own for each use, to the bus DBUS_SYSTEM_BUS_ADDRESS
// names at the time (the tests start a private one).
class SystemBus {
 public:
  SystemBus() : name_(QStringLiteral("salvix-disk-service-%1").arg(++count_)), connection_(Connect(name_)) {}
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;
  ~SystemBus() { QDBusConnection::disconnectFromBus(name_); }
  QDBusConnection& Connection() { return connection_; }

 private:
  static QDBusConnection Connect(const QString& name) {
    EnsureCoreApplication();
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return QDBusConnection::connectToBus(address && *address ? QString::fromLocal8Bit(address)
                                                             : QStringLiteral("unix:path=/run/dbus/system_bus_socket"),
                                         name);
  }

  static inline std::atomic<int> count_{0};
  QString name_;
  QDBusConnection connection_;
};

bool IsServiceMissing(const QString& errorName) {
  return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.FileNotFound") ||
         errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

OpenAnswer RefusalOf(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  const std::string message = reply.errorMessage().toStdString();
  if (IsServiceMissing(name)) return {-1, Refusal::NotRunning, message};
  if (name == kErrorPrefix + "NotAuthorizedDismissed") return {-1, Refusal::Dismissed, message};
  if (name == kErrorPrefix + "NotAuthorizedCanObtain") return {-1, Refusal::CannotAsk, message};
  if (name == kErrorPrefix + "NotAuthorized" || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
    return {-1, Refusal::NotAuthorized, message};
  }
  if (reply.errorMessage().contains(QLatin1String("busy"), Qt::CaseInsensitive)) {
    return {-1, Refusal::Busy, message};
  }
  return {-1, Refusal::Failed, message.empty() ? name.toStdString() : message};
}

struct BlockLookup {
  std::optional<QString> objectPath;
  std::optional<OpenAnswer> refusal;  // the service could not be asked
};

// The service's Block object for `device`: by device number where `device`
// is a device node (links and other names of it match too), else by path.
BlockLookup FindBlockObject(QDBusConnection& bus, const std::string& device) {
  if (!bus.isConnected()) return {std::nullopt, OpenAnswer{-1, Refusal::NotRunning, "no system bus"}};
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath,
                                                     QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("GetManagedObjects"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, kQueryTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return {std::nullopt, RefusalOf(reply)};
  }
  struct stat info{};
  const bool isNode = ::stat(device.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
  const QByteArray wanted = QByteArray::fromStdString(device);

  const auto objects = reply.arguments().at(0).value<QDBusArgument>();
  std::optional<QString> found;
  objects.beginMap();
  while (!objects.atEnd()) {
    QDBusObjectPath path;
    QMap<QString, QVariantMap> interfaces;
    objects.beginMapEntry();
    objects >> path >> interfaces;
    objects.endMapEntry();
    if (found || !interfaces.contains(kBlockInterface)) continue;
    const QVariantMap& block = interfaces[kBlockInterface];
    QByteArray node = block.value(QStringLiteral("Device")).toByteArray();
    if (node.endsWith('\0')) node.chop(1);
    const bool matches = isNode ? block.value(QStringLiteral("DeviceNumber")).toULongLong() == info.st_rdev
                                : node == wanted;
    if (matches) found = path.path();
  }
  objects.endMap();
  if (!found) return {std::nullopt, OpenAnswer{-1, Refusal::UnknownDevice, {}}};
  return {found, std::nullopt};
}

// While polkit asks, the window keeps drawing itself and answering the
// desktop (which would otherwise offer to end a program that seems hung),
// but takes no clicks or keys: nothing can start a second scan meanwhile.
QDBusMessage WaitDrawing(QDBusConnection& bus, const QDBusMessage& call) {
  QDBusPendingCall pending = bus.asyncCall(call, kAskingTimeoutMs);
  QDBusPendingCallWatcher watcher(pending);
  QEventLoop loop;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return pending.reply();
}

QDBusMessage CallOpen(QDBusConnection& bus, const QString& object, const QString& method, QVariantList arguments,
                      Interaction interaction) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, object, kBlockInterface, method);
  call.setArguments(arguments);
  call.setInteractiveAuthorizationAllowed(interaction == Interaction::Allowed);
  if (interaction == Interaction::Allowed && QThread::currentThread() == QCoreApplication::instance()->thread()) {
    return WaitDrawing(bus, call);
  }
  return bus.call(call, QDBus::Block, interaction == Interaction::Allowed ? kAskingTimeoutMs : kQueryTimeoutMs);
}

OpenAnswer OpenOverTheBus(const std::string& device, Interaction interaction) {
  SystemBus bus;
  const BlockLookup lookup = FindBlockObject(bus.Connection(), device);
  if (!lookup.objectPath) return *lookup.refusal;

  QVariantMap options;
  if (interaction == Interaction::None) options.insert(QStringLiteral("auth.no_user_interaction"), true);
  QDBusMessage reply = CallOpen(bus.Connection(), *lookup.objectPath, QStringLiteral("OpenDevice"),
                                {QStringLiteral("r"), options}, interaction);
  // udisks before 2.7.3 has OpenForBackup only, which is read-only too.
  if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
    reply = CallOpen(bus.Connection(), *lookup.objectPath, QStringLiteral("OpenForBackup"), {options}, interaction);
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return RefusalOf(reply);
  const auto handed = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
  if (!handed.isValid()) return {-1, Refusal::Failed, "the disk service answered without a descriptor"};
  // The message's copy closes with it; ours is the caller's.
  const int descriptor = ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return {-1, Refusal::Failed, "the descriptor from the disk service could not be kept"};
  return {descriptor, Refusal::None, {}};
}

bool KnowsOverTheBus(const std::string& device) {
  SystemBus bus;
  return FindBlockObject(bus.Connection(), device).objectPath.has_value();
}

}  // namespace

}  // namespace platform::udisks

extern "C" {

SALVIX_DISK_SERVICE_ENTRY void salvix_disk_service_open(const std::string* device, int interaction,
                                                        platform::udisks::OpenAnswer* answer) {
  using platform::udisks::Interaction;
  try {
    *answer = platform::udisks::OpenOverTheBus(*device, static_cast<Interaction>(interaction));
  } catch (const std::exception& error) {
    *answer = {-1, platform::udisks::Refusal::Failed, error.what()};
  }
}

SALVIX_DISK_SERVICE_ENTRY bool salvix_disk_service_knows(const std::string* device) {
  try {
    return platform::udisks::KnowsOverTheBus(*device);
  } catch (const std::exception&) {
    return false;
  }
}

}  // extern "C"
