// tests/app/exit_chain_environment.cpp: linked into every application test binary. The program
// runs its exit chain when it ends (the engine gives its page pool back to the heap, the
// screen is restored); a test binary does the same once all its tests ran, so that what the
// program frees at its end is not reported as leaked.
#include <gtest/gtest.h>

#include "platform/rtl/run_error.h"

namespace {

class ExitChainEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override { lettrium::rtl::RunExitChain(); }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ExitChainEnvironment);

}  // namespace
