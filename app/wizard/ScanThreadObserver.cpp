#include "app/wizard/ScanThreadObserver.h"

#include <utility>

namespace app {

TScanThreadObserver::TScanThreadObserver(recovery::TScanState& state, const std::atomic<bool>& stopRequested,
                                         TScanChannel& channel)
    : state_(state), stopRequested_(stopRequested), channel_(channel) {}

void TScanThreadObserver::ShowBusy() {
  pending_.Steps.push_back(TPageStep::Busy);
  throttle_.Restart();
  postNow_ = true;
}

void TScanThreadObserver::ShowReadErrors(std::int32_t count) {
  pending_.ReadErrors = count;
  // Failed reads can each take long: look at the clock at the next pump.
  throttle_.Hurry();
}

void TScanThreadObserver::PumpEvents() {
  // The scan tests CancelRequested before its next chunk.
  if (stopRequested_.load(std::memory_order_relaxed)) state_.CancelRequested = true;
  if (!postNow_ && !throttle_.Due()) return;
  postNow_ = false;
  Post();
}

void TScanThreadObserver::Post() {
  pending_.State = state_;
  channel_.Post(std::exchange(pending_, {}));
}

bool TScanThreadObserver::ConfirmOverwrite(const std::string& question) {
  Post();  // the log shows every line before the question
  return channel_.Ask({TScanQuestion::Kind::Overwrite, question});
}

void TScanThreadObserver::WarnSameDrive(const std::string& warning) {
  Post();
  (void)channel_.Ask({TScanQuestion::Kind::SameDrive, warning});
}

}  // namespace app
