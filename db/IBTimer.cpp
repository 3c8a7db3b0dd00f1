// The idle timer and its application-supplied driver.
#include "db/IBTimer.h"

#include "db/IBErrorCodes.h"
#include "db/IBError.h"

#include <atomic>

namespace {
// Atomic so that installing a driver on one thread and reading it on another need no lock.
std::atomic<TIBTimerDriver*> g_driver{nullptr};
}

void SetTimerDriver(TIBTimerDriver* driver) { g_driver.store(driver); }
TIBTimerDriver* TimerDriver() { return g_driver.load(); }

TIBTimer::~TIBTimer() {
  // Disarms through the driver that armed it, which may no longer be the installed one.
  if (armedWith_) armedWith_->Disarm(*this);
}

void TIBTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Rearm();
}

void TIBTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void TIBTimer::SetOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
  Rearm();
}

void TIBTimer::Tick() {
  if (Running()) onTimer_();
}

// Always disarms first, so a timer is armed at most once and with its current interval; when Arm
// refuses, armedWith_ stays null and the new setting is kept.
void TIBTimer::Rearm() {
  if (armedWith_) {
    armedWith_->Disarm(*this);
    armedWith_ = nullptr;
  }
  if (!Running()) return;
  TIBTimerDriver* driver = TimerDriver();
  if (!driver) return;
  if (!driver->Arm(*this, interval_)) throw EOutOfResources("Nicht genügend Timer verfügbar");
  armedWith_ = driver;
}

void PrepareIdleTimer(TIBTimer& timer, std::function<void()> onIdle) {
  timer.SetEnabled(false);
  timer.SetInterval(0);
  timer.SetOnTimer(std::move(onIdle));
}

void SetIdleInterval(TIBTimer& timer, int ms) {
  if (ms < 0) RaiseClientError(ceTimeoutNegative);
  if (ms == 0) {
    timer.SetEnabled(false);
    timer.SetInterval(0);
  } else {
    // Interval before Enabled: starting from the off state, the first call arms nothing and the
    // second arms once with ms, for example 500.
    timer.SetInterval(ms);
    timer.SetEnabled(true);
  }
}
