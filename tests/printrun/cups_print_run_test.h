#pragma once
// The fixture of print runs on a private CUPS scheduler: the office driver's
// queues and a capture queue "capture", and a main-form core that does not
// wait between pages. A test's SetUp prepares what its run needs, then
// starts the scheduler; both are gone after the test.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/printers/printer.h"
#include "platform/printers/private_cupsd.h"
#include "printrun/main_form.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"

namespace plenor::test {

class CupsPrintRunTest : public QtAppTest<QGuiApplication, TempHomeTest> {
 protected:
  static std::filesystem::path OfficeDriver() { return PLENOR_TEST_SOURCE_DIR "/platform/printers/plenor_office.ppd"; }
  // The queues of the office driver, "capture" with captureDriver.
  void StartCups(const std::filesystem::path& captureDriver) {
    cupsd.emplace();
    ASSERT_NO_FATAL_FAILURE(cupsd->Start());
    ASSERT_NO_FATAL_FAILURE(cupsd->AddQueues(OfficeDriver()));
    ASSERT_NO_FATAL_FAILURE(cupsd->AddCaptureQueue("capture", captureDriver));
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    form->FPageWait = [](int) {};
  }
  void TearDown() override {
    form.reset();
    cupsd.reset();
    Printer().Reset();
  }

  std::optional<PrivateCupsd> cupsd;
  std::unique_ptr<TMainForm> form;
};

}  // namespace plenor::test
