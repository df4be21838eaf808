#pragma once
// A private CUPS scheduler for one test (see support/cupsd_process.h): a
// step that cannot be done fails the test. PrivateCupsdTest is the fixture
// of the tests that print through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/printers/printer.h"
#include "support/cupsd_process.h"

namespace plenor::test {

class PrivateCupsd : public CupsdProcess {
 public:
  void Start(const std::string& moreConfig = {}) { ASSERT_EQ(CupsdProcess::Start(moreConfig), ""); }
  void AddQueues(const std::filesystem::path& officePpd) { ASSERT_EQ(CupsdProcess::AddQueues(officePpd), ""); }
  void AddCaptureQueue(const std::string& queue, const std::filesystem::path& ppd) {
    ASSERT_EQ(CupsdProcess::AddCaptureQueue(queue, ppd), "");
  }
};

// Fixture for tests that print through the private scheduler: the three
// queues added, the process's printer list reset before and after each test,
// and a one-line page to submit (Page()).
class PrivateCupsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    cupsd.emplace();
    ASSERT_NO_FATAL_FAILURE(cupsd->Start());
    ASSERT_NO_FATAL_FAILURE(cupsd->AddQueues(PLENOR_TEST_SOURCE_DIR "/platform/printers/plenor_office.ppd"));
    Printer().Reset();
    PrivateCupsd::WriteFile(Page(), "page\n");
  }
  void TearDown() override {
    cupsd.reset();
    Printer().Reset();
  }

  std::string Page() const { return (cupsd->root() / "page.txt").string(); }

  std::optional<PrivateCupsd> cupsd;
};

}  // namespace plenor::test
