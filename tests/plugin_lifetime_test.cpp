// The plugin inside a host process that ends: exit with live instances.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// The host quits at a different moment each run, so that it catches the
// workers waiting, detecting and idle.
TEST(PluginLifetime, ExitWithLiveInstancesIsClean) {
  // The child leaks its instances on purpose: no leak report for it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  const std::string photo = std::string(SPYGLASS_SAMPLES_DIR) + "/sample4.jpg";
  for (int run = 0; run < 10; ++run) {
    const std::string command = std::string(SPYGLASS_EXIT_CHILD) + " " + SPYGLASS_PLUGIN_PATH + " " + photo + " " +
                                std::to_string(4 + 5 * run);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
  }
}

}  // namespace
