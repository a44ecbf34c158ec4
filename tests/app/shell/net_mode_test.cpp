// Whether a base is shared follows the engine's network type, which is fixed when the program
// starts, not the setting NetworkType, which the user may have changed since (it applies at the
// next start): a base is never opened alone while the user believes it shared, or the reverse.
#include <gtest/gtest.h>

#include "app/base/message_base.h"
#include "platform/rtl/run_error.h"
#include "tests/app/shell/shell_fixture.h"

namespace lettrium::app::test {
namespace {

// The engine started for a network type; the shell tests' own (none) is put back at the end.
void RestartEngine(std::uint8_t networkType) {
  rtl::RunExitChain();
  engine::IsamInit(networkType, 8 << 20);
  ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
}

class NetMode : public ShellTest {
 protected:
  void TearDown() override {
    if (engine::IsamNetType() != 0) RestartEngine(0);
    ShellTest::TearDown();
  }
};

TEST_F(NetMode, ABaseIsSharedExactlyWhenTheEngineRunsOnANetwork) {
  struct Case { std::uint8_t engine, setting; bool shared; };
  const Case cases[] = {
      {0, kNetMsNet, false},   // the setting changed to MS-Net during the run
      {kNetMsNet, kNetNone, true},   // the setting changed to none during the run
      {kNetMsNet, kNetMsNet, true},
      {0, kNetNone, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("engine " + std::to_string(c.engine) + ", setting " + std::to_string(c.setting));
    if (engine::IsamNetType() != c.engine) RestartEngine(c.engine);
    Program().settings->networkType = c.setting;
    const std::string name = "C:\\NET" + std::to_string(++n) + ".DAT";
    MessageBasePtr base = MessageBaseCreate(name);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->IsNetwork(), c.shared);
    base.reset();
    base = MessageBaseOpen(name);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->IsNetwork(), c.shared);
  }
}

}  // namespace
}  // namespace lettrium::app::test
