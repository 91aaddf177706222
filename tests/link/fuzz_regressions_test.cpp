// The regression inputs of the link fuzz targets (tests/kov/fuzz/regressions), each linked once through the test
// link driver as its target links it (tests/kov/fuzz/link-fuzz-layouts.h) and its output read back: every input
// gives a clear error or a written link, with no library assertion, within the fuzz targets' time per input and
// without memory in proportion to what its bytes claim (a crash or a sanitizer report of the sanitizer build ends
// the test).
#include "tests/kov/fuzz/link-fuzz-layouts.h"
#include "tests/kov/kov-test-util.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

const std::string REGRESSIONS = std::string(KOV_TEST_SOURCE_DIR) + "/fuzz/regressions";

// The most memory the process has held so far, in KiB.
long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<std::string> regression_inputs() {
  std::vector<std::string> names;
  if (DIR* d = opendir(REGRESSIONS.c_str()); d != nullptr) {
    for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bin") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The library's assertions are counted rather than ending the test binary; the handlers that were there come back.
class FuzzRegressions : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    previous_error_ = kov_replace_error_handler(linkfuzz::error_handler);
    previous_assert_ = kov_replace_assert_handler(linkfuzz::assert_handler);
    linkfuzz::hard_asserts = false;
    linkfuzz::seen_sites.clear();
  }
  void TearDown() override {
    kov_replace_error_handler(previous_error_);
    kov_replace_assert_handler(previous_assert_);
  }

 private:
  kov_error_handler_fn previous_error_ = nullptr;
  kov_assert_handler_fn previous_assert_ = nullptr;
};

TEST_P(FuzzRegressions, LinksOrFailsCleanly) {
  const std::string& name = GetParam();
  const std::vector<uint8_t> bytes = kovtest::read_file(REGRESSIONS + "/" + name);
  ASSERT_FALSE(bytes.empty());
  kovtest::scratch_dir dir;
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  const linkfuzz::files f = linkfuzz::files_for("regression", sink, false, dir.path());
  const long peak_before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  if (name.rfind("elflink-", 0) == 0) linkfuzz::replay_elf(f, bytes.data(), bytes.size());
  else if (name.rfind("pelink-", 0) == 0) linkfuzz::replay_pe(f, bytes.data(), bytes.size());
  else if (name.rfind("link-", 0) == 0) linkfuzz::replay_aarch64(f, bytes.data(), bytes.size());
  else FAIL() << "no layout for " << name;
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(sink);
  // The fuzz targets give an input 10 seconds; these inputs are a few kilobytes, and what they claim (sections of
  // hundreds of megabytes, outputs of gigabytes) is not read in full.
  EXPECT_LT(seconds, 10.0);
  EXPECT_LT(peak_kib() - peak_before, 256L * 1024) << "KiB held at the peak";
  EXPECT_TRUE(linkfuzz::seen_sites.empty()) << linkfuzz::seen_sites.front();
}

INSTANTIATE_TEST_SUITE_P(Link, FuzzRegressions, ::testing::ValuesIn(regression_inputs()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param.substr(0, i.param.size() - 4);
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
