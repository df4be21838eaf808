#include "foundation/printer_utils.h"

#include <gtest/gtest.h>

#include "platform/printers/cups_client.h"

namespace plenor {
namespace {

TEST(PrinterUtilsStatus, WordsOncePerQueueInOrderOfFirstAppearance) {
  struct Row {
    const char* label;
    std::vector<int> bits;
    const char* words;
  } rows[] = {
      {"paused then error and paused", {JOB_STATUS_PAUSED, JOB_STATUS_ERROR | JOB_STATUS_PAUSED}, "Paused, Error"},
      {"all in one job", {JOB_STATUS_PAUSED | JOB_STATUS_PAPEROUT | JOB_STATUS_OFFLINE | JOB_STATUS_ERROR},
       "Error, Offline, Paperout, Paused"},
      {"other bits only", {0x10, 0x1000}, ""},
      {"no jobs", {}, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(JobStatusWords(r.bits), r.words) << r.label;
}

TEST(PrinterUtilsStatus, JobStatesMapToStatusBits) {
  struct Row {
    const char* label;
    TCupsJob job;
    int bits;
  } rows[] = {
      {"held", {1, "", 4, {"job-hold-until-specified"}, {}, 0}, JOB_STATUS_PAUSED},
      {"pending", {1, "", 3, {"none"}, {"media-empty-error"}, 0}, 0},
      {"stopped", {1, "", 6, {}, {}, 0}, JOB_STATUS_ERROR},
      {"waiting on a failed printer", {1, "", 3, {"printer-stopped"}, {"media-empty-error", "paused"}, 0},
       JOB_STATUS_ERROR | JOB_STATUS_PAPEROUT},
      {"waiting on a paused printer", {1, "", 3, {"printer-stopped"}, {"paused"}, 0}, 0},
      {"printing offline", {1, "", 5, {}, {"offline-report"}, 0}, JOB_STATUS_OFFLINE},
  };
  for (const auto& r : rows) EXPECT_EQ(JobStatusBits(r.job), r.bits) << r.label;
}

}  // namespace
}  // namespace plenor
