// TIBTimer: the idle timer of connections and transactions. The layer does not run timers
// itself: the application installs a TIBTimerDriver that arms real timers on the thread that
// owns the components and calls Tick() when one fires. Without a driver nothing fires on its
// own, and tests call Tick() by hand.
#pragma once

#include <functional>

class TIBTimer;

// Arms and disarms platform timers for TIBTimer. Arm returns false when the platform refuses
// a timer.
class TIBTimerDriver {
public:
  virtual ~TIBTimerDriver() = default;
  virtual bool Arm(TIBTimer& timer, int intervalMs) = 0;
  virtual void Disarm(TIBTimer& timer) = 0;
};

// The process-wide driver (none by default). Timers armed before a change keep their driver.
void SetTimerDriver(TIBTimerDriver* driver);
TIBTimerDriver* TimerDriver();

// Runs only while the interval is above 0, it is enabled and it has a handler; re-armed
// whenever one of the three changes. A refused timer raises EOutOfResources
// "Nicht genügend Timer verfügbar".
class TIBTimer {
public:
  TIBTimer() = default;
  ~TIBTimer();
  TIBTimer(const TIBTimer&) = delete;
  TIBTimer& operator=(const TIBTimer&) = delete;

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetOnTimer(std::function<void()> handler);
  bool Running() const { return interval_ > 0 && enabled_ && static_cast<bool>(onTimer_); }

  // One expiry of the interval: calls the handler when the timer runs.
  void Tick();

private:
  void Rearm();

  int interval_ = 1000;
  bool enabled_ = true;
  std::function<void()> onTimer_;
  TIBTimerDriver* armedWith_ = nullptr;
};

// The idle timer of a connection or a transaction: off (disabled, interval 0) until the
// owner's IdleTimer is set, with the owner's handler for an idle interval.
void PrepareIdleTimer(TIBTimer& timer, std::function<void()> onIdle);
// The owner's IdleTimer set to ms: 0 stops the timer, above 0 runs it with that interval.
// Below 0 is client error 20 and changes nothing.
void SetIdleInterval(TIBTimer& timer, int ms);
