// The idle timer and its driver: when it runs, when the driver arms it, and a refused timer.
#include "db/IBTimer.h"

#include "db/IBUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records each interval Arm is asked for and counts each Disarm; with refuse set, Arm reports
// failure, which SetEnabled(true) turns into EOutOfResources further down.
class FakeTimerDriver : public TIBTimerDriver {
public:
  bool Arm(TIBTimer&, int intervalMs) override {
    armed.push_back(intervalMs);
    return !refuse;
  }
  void Disarm(TIBTimer&) override { ++disarmed; }
  bool refuse = false;
  std::vector<int> armed;
  int disarmed = 0;
};

// Installs the driver through SetTimerDriver and resets it to nullptr when the test ends, so no
// later timer reaches this fake once it is gone.
struct DriverScope {
  explicit DriverScope(TIBTimerDriver* d) { SetTimerDriver(d); }
  ~DriverScope() { SetTimerDriver(nullptr); }
};

}  // namespace

TEST(IBTimer, RunsOnlyWithIntervalEnabledAndHandlerAndIsArmedByTheDriver) {
  FakeTimerDriver driver;
  DriverScope scope(&driver);
  TIBTimer timer;
  int ticks = 0;
  EXPECT_EQ(timer.Interval(), 1000);
  EXPECT_TRUE(timer.Enabled());
  timer.Tick();
  EXPECT_EQ(ticks, 0);  // no handler yet
  EXPECT_TRUE(driver.armed.empty());

  // Setting the handler is what first arms the driver, with the default interval of 1000; a later
  // SetInterval re-arms it with the new value.
  timer.SetOnTimer([&] { ++ticks; });
  EXPECT_EQ(driver.armed, std::vector<int>{1000});
  timer.Tick();
  EXPECT_EQ(ticks, 1);

  timer.SetInterval(50);
  EXPECT_EQ(driver.armed, (std::vector<int>{1000, 50}));
  timer.SetEnabled(false);
  timer.Tick();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(driver.armed.size(), 2u);

  driver.refuse = true;
  try {
    timer.SetEnabled(true);
    ADD_FAILURE() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "Nicht genügend Timer verfügbar");
  }
}
