#pragma once
// A system bus of the test's own (dbus-daemon on a socket in a scratch
// folder) and, on it, the stand-in disk service of udisks2_standin.py: the
// programs find both through DBUS_SYSTEM_BUS_ADDRESS, and no system service
// is touched. Everything started here is stopped with the object.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

// Why the bus cannot be started here; empty when it can.
inline std::string PrivateSystemBusMissing() {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (::access((std::string(folder) + "dbus-daemon").c_str(), X_OK) == 0) return {};
  }
  return "dbus-daemon is not installed (Debian package dbus-daemon), so no private system bus can be started";
}

class PrivateSystemBus {
 public:
  // `folder` holds the socket, the configuration and the stand-in's files;
  // it must be searchable by a user the test runs programs as.
  explicit PrivateSystemBus(std::filesystem::path folder) : folder_(std::move(folder)) {
    const std::string socket = (folder_ / "system_bus_socket").string();
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen>"
           "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    int address[2];
    if (::pipe(address) != 0) throw std::runtime_error("no pipe for the bus address");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, address[1], 1);
    posix_spawn_file_actions_addclose(&actions, address[0]);
    // Its complaints (a file limit it may not raise) go to a file, not the test's output.
    const std::string log = (folder_ / "bus.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
    const int spawned = ::posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(address[1]);
    std::string line;
    char c;
    while (spawned == 0 && ::read(address[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(address[0]);
    if (spawned != 0 || line.empty()) throw std::runtime_error("dbus-daemon did not start");
    address_ = line;
    // Any user may connect: the programs may run as another user than the test.
    ::chmod(socket.c_str(), 0777);
    previous_ = std::getenv("DBUS_SYSTEM_BUS_ADDRESS") ? std::getenv("DBUS_SYSTEM_BUS_ADDRESS") : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;
  ~PrivateSystemBus() {
    StopDiskService();
    Stop(daemon_);
    if (previous_.empty()) {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    } else {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_.c_str(), 1);
    }
  }

  const std::string& Address() const { return address_; }

  // Starts the stand-in with these template parameters (a JSON object's
  // members, without the braces) and waits until it serves its objects.
  void StartDiskService(const std::string& parameters) {
    StopDiskService();
    const std::string ready = (folder_ / "standin.ready").string();
    std::filesystem::remove(ready);
    const std::string json = "{" + parameters + (parameters.empty() ? "" : ",") + "\"ready\": \"" + ready + "\"}";
    const std::string log = LogPath();
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string standin = SALVIX_SOURCE_DIR "/tests/support/udisks2_standin.py";
    const char* argv[] = {python.c_str(), "-m", "dbusmock", "--template", standin.c_str(),
                          "-l", log.c_str(), "-p", json.c_str(), nullptr};
    if (::posix_spawnp(&standin_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      throw std::runtime_error("python3 could not be started for the disk service stand-in");
    }
    // Not a measurement: the stand-in writes `ready` once it owns its name.
    for (int waited = 0; !std::filesystem::exists(ready); ++waited) {
      int status = 0;
      if (::waitpid(standin_, &status, WNOHANG) == standin_ || waited > 3000) {
        standin_ = -1;
        throw std::runtime_error("the disk service stand-in did not start (is python3-dbusmock installed?)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void StopDiskService() { Stop(standin_); }

  // The method calls the stand-in has answered, one per line ("OpenDevice "r" {...}").
  std::string CallLog() const {
    std::ifstream in(LogPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string LogPath() const { return (folder_ / "standin.log").string(); }

  static void Stop(pid_t& child) {
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    child = -1;
  }

  std::filesystem::path folder_;
  pid_t daemon_ = -1;
  pid_t standin_ = -1;
  std::string address_;
  std::string previous_;
};

// One Block object of the stand-in, as a JSON object.
inline std::string StandInBlock(const std::string& name, const std::string& device, const std::string& image,
                                unsigned long long number = 0, const std::string& label = "") {
  return "{\"name\": \"" + name + "\", \"device\": \"" + device + "\", \"image\": \"" + image +
         "\", \"number\": " + std::to_string(number) + ", \"label\": \"" + label + "\", \"type\": \"vfat\"}";
}

}  // namespace testing_support
