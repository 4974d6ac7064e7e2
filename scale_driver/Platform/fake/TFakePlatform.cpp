/*
 * Simulates the host's message thread on a virtual microsecond clock. AdvanceToUs runs scheduled
 * arrivals in due order, and those such as Post's enqueue messages. PumpMessages drains inbox
 * work, queued messages and due timers in that priority, restarting after each. WaitAndPump first
 * jumps the clock to the earliest arrival or armed timer, capped at its bound. Timers and inboxes
 * sit in the platform's lists for their lifetime.
 */
#include "TFakePlatform.h"

#include "TFakeComm.h"
#include "TFakeThreadInbox.h"
#include "TFakeUdpClient.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pondrex {

// A timer of the fake platform: due a whole interval after it was armed or
// last fired, fired by the pump.
class TFakeTimer final : public TWindowTimer {
public:
  TFakeTimer(TFakePlatform &platform, uint32_t intervalMs, TTimerEvent onTimer)
      : TWindowTimer(intervalMs, std::move(onTimer)), platform_(platform) {
    // Registered until destruction so that DueTimer and WaitAndPump see it; the platform must
    // outlive it.
    platform_.timers_.push_back(this);
  }
  ~TFakeTimer() override { std::erase(platform_.timers_, this); }

  bool Armed() const { return armed_; }
  uint64_t DueUs() const { return dueUs_; }

  // Called by the pump when due: counts the next interval, then fires.
  void Elapse() {
    // Counted from now, not from the old due time, so a pump that ran late never owes a burst of
    // catch-up firings.
    dueUs_ = platform_.NowUs() + uint64_t{Interval()} * 1000;
    Fire();
  }

protected:
  void Arm(uint32_t intervalMs) override {
    armed_ = true;
    dueUs_ = platform_.NowUs() + uint64_t{intervalMs} * 1000;
  }
  void Disarm() override { armed_ = false; }

private:
  TFakePlatform &platform_;
  bool armed_ = false;
  uint64_t dueUs_ = 0;
};

TFakePlatform::TFakePlatform(uint32_t startTick) : startTick_(startTick), udp_(*this) {}

TFakePlatform::~TFakePlatform() = default;

void TFakePlatform::PumpMessages() {
  ++pumpCount_;
  AdvanceUs(pumpCostUs_);
  for (;;) {
    if (InboxWorkPending()) {
      // Iterates a copy because running work may create or destroy inboxes. Restarting the loop
      // gives inbox work priority over queued messages.
      for (TFakeThreadInbox *inbox : std::vector<TFakeThreadInbox *>(inboxes_))
        inbox->RunPending();
      continue;
    }
    if (!queue_.empty()) {
      // Taken off the front before running, since the message may enqueue or remove others.
      TQueued message = std::move(queue_.front());
      queue_.pop_front();
      message.Run();
      continue;
    }
    // Timer messages come when nothing else is queued; a timer that fired
    // is due again only an interval later, so each fires once per pump.
    if (TFakeTimer *timer = DueTimer()) {
      timer->Elapse();
      continue;
    }
    break;
  }
}

void TFakePlatform::WaitAndPump(uint32_t ms) {
  ++waitCount_;
  const uint64_t boundUs = nowUs_ + uint64_t{ms} * 1000;
  if (realTimeWaits_) {
    // Steps of real time, as long as nothing is queued and nothing falls due
    // on the virtual clock; the clock moves with them.
    while (queue_.empty() && DueTimer() == nullptr && !InboxWorkPending() && nowUs_ < boundUs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // At most one virtual millisecond per real one, never past the bound.
      AdvanceToUs(std::min(boundUs, nowUs_ + 1000));
    }
  }
  while (queue_.empty() && DueTimer() == nullptr && !InboxWorkPending()) {
    // The next moment at which something may be queued: a scheduled arrival
    // or an armed timer falling due, at the latest the bound.
    uint64_t nextUs = boundUs;
    for (const TScheduled &scheduled : schedule_) {
      nextUs = std::min(nextUs, scheduled.DueUs);
    }
    for (const TFakeTimer *timer : timers_) {
      if (timer->Armed()) {
        nextUs = std::min(nextUs, timer->DueUs());
      }
    }
    // Never moves the clock back; an arrival on the way may queue something, which ends the loop.
    AdvanceToUs(std::max(nextUs, nowUs_));
    if (nowUs_ >= boundUs) {
      break;
    }
  }
  // Pumps even when the bound came with nothing queued, so each wait costs pump time and counts a
  // pump.
  PumpMessages();
}

bool TFakePlatform::InboxWorkPending() const {
  return std::any_of(inboxes_.begin(), inboxes_.end(),
                     [](TFakeThreadInbox *inbox) { return inbox->OnOwnerThread() && inbox->HasPending(); });
}

TFakeTimer *TFakePlatform::DueTimer() const {
  TFakeTimer *due = nullptr;
  for (TFakeTimer *timer : timers_) {
    // Earliest due wins; on equal due times the strict comparison keeps the first registered.
    if (timer->Armed() && timer->DueUs() <= nowUs_ && (due == nullptr || timer->DueUs() < due->DueUs())) {
      due = timer;
    }
  }
  return due;
}

void TFakePlatform::Sleep(uint32_t ms) {
  AdvanceUs(uint64_t{ms} * 1000);
}

uint32_t TFakePlatform::TickCount() {
  const uint64_t ms = nowUs_ / 1000;
  // Rounds elapsed milliseconds down to a step: with step 16 and 40000 us, 40 becomes 32. The cast
  // wraps past zero.
  return static_cast<uint32_t>(startTick_ + ms - ms % tickStepMs_);
}

uint32_t TFakePlatform::MonotonicMs() {
  return static_cast<uint32_t>(startTick_ + nowUs_ / 1000);
}

std::unique_ptr<TWindowTimer> TFakePlatform::CreateTimer(uint32_t intervalMs, TTimerEvent onTimer) {
  return std::make_unique<TFakeTimer>(*this, intervalMs, std::move(onTimer));
}

std::unique_ptr<TCommBase> TFakePlatform::CreateComm() {
  return std::make_unique<TFakeComm>(*this);
}

std::unique_ptr<IUdpClient> TFakePlatform::CreateUdpClient() {
  return std::make_unique<TFakeUdpClient>(*this);
}

std::unique_ptr<IThreadInbox> TFakePlatform::CreateThreadInbox() {
  return std::make_unique<TFakeThreadInbox>(*this);
}

void TFakePlatform::ShowMessageBox(const std::u16string &text, const std::u16string &caption,
                                   TMessageBoxIcon icon) {
  messageBoxes_.push_back(TShownMessageBox{text, caption, icon});
}

void TFakePlatform::SendTextToWindow(THostWindow window, uint32_t message, const std::u16string &text) {
  if (window != 0) {
    windowTexts_.push_back(TSentWindowText{window, message, text});
  }
}

void TFakePlatform::Post(std::function<void()> task, uint32_t delayMs) {
  // With a delay of 0 At enqueues at once, so the task runs in the next pump; its null owner keeps
  // it from owners' removals.
  At(nowUs_ + uint64_t{delayMs} * 1000,
     [this, task = std::move(task)]() mutable { Enqueue(nullptr, std::move(task)); });
}

TFakeSerialLine &TFakePlatform::Line(const std::u16string &name) {
  std::u16string key = name;
  // Only ASCII a to z is upper-cased for the key; the line itself keeps the name as given.
  std::transform(key.begin(), key.end(), key.begin(), [](char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  });
  auto found = lines_.find(key);
  if (found == lines_.end()) {
    found =
        lines_.emplace(key, std::make_unique<TFakeSerialLine>(TFakeSerialLine::TKey{}, *this, name)).first;
  }
  return *found->second;
}

void TFakePlatform::AdvanceUs(uint64_t us) {
  AdvanceToUs(nowUs_ + us);
}

void TFakePlatform::AdvanceToUs(uint64_t dueUs) {
  for (;;) {
    auto next =
        std::min_element(schedule_.begin(), schedule_.end(), [](const TScheduled &a, const TScheduled &b) {
          // Earliest due first; equal due times go in the order they were scheduled, by Seq.
          return a.DueUs != b.DueUs ? a.DueUs < b.DueUs : a.Seq < b.Seq;
        });
    if (next == schedule_.end() || next->DueUs > dueUs) {
      break;
    }
    // Moved out and erased before running, because arrive may schedule more and invalidate next.
    std::function<void()> arrive = std::move(next->Arrive);
    // The clock stands at the arrival's own due time while it runs, so anything it schedules
    // counts from then.
    nowUs_ = std::max(nowUs_, next->DueUs);
    schedule_.erase(next);
    arrive();
  }
  nowUs_ = std::max(nowUs_, dueUs);
}

void TFakePlatform::At(uint64_t dueUs, std::function<void()> arrive) {
  if (dueUs <= nowUs_) {
    arrive();
    return;
  }
  schedule_.push_back(TScheduled{dueUs, nextSeq_++, std::move(arrive)});
}

void TFakePlatform::Enqueue(const void *owner, std::function<void()> run) {
  queue_.push_back(TQueued{owner, std::move(run)});
}

void TFakePlatform::RemoveQueued(const void *owner) {
  std::erase_if(queue_, [owner](const TQueued &message) { return message.Owner == owner; });
}

} // namespace pondrex
