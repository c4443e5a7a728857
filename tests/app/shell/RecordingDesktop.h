#pragma once
// A desktop that records what ExecuteFile asked of it instead of starting a
// browser, mail program or file manager; installed for the life of the object.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "app/shell/ShellUtils.h"

namespace testing_app {

class RecordingDesktop : public app::TDesktopOpener {
 public:
  struct Call {
    QString kind;  // "open" or "start"
    QString target;
    QStringList arguments;
  };

  RecordingDesktop() { previous_ = app::SetDesktopOpener(this); }
  ~RecordingDesktop() override { app::SetDesktopOpener(previous_); }
  RecordingDesktop(const RecordingDesktop&) = delete;
  RecordingDesktop& operator=(const RecordingDesktop&) = delete;

  bool OpenUrl(const QUrl& url) override {
    calls.push_back({"open", url.toString(), {}});
    return answer;
  }
  bool StartProgram(const QString& program, const QStringList& arguments) override {
    calls.push_back({"start", program, arguments});
    return answer;
  }

  std::vector<Call> calls;
  bool answer = true;  // what the desktop says to every request

 private:
  app::TDesktopOpener* previous_ = nullptr;
};

}  // namespace testing_app
