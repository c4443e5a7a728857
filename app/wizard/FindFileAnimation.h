#pragma once
// The small find-file animation of the Progress page: a magnifying glass that
// circles over a sheet of paper while the scan runs, eight frames round.

#include <QTimer>
#include <QWidget>

namespace app {

class TFindFileAnimation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int FrameCount = 8;

  explicit TFindFileAnimation(QWidget* parent = nullptr);

  void Start();
  void Stop();
  bool Active() const { return timer_.isActive(); }
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace app
