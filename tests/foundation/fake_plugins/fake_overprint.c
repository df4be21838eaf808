/* An overprint plug-in that records its calls and writes "overprinted <input>"
 * to the output file. */
#include "fake_log.h"
#include "foundation/plugin_api.h"

/* PLENOR_FAKE_OVERPRINT_INIT sets the initialization's result. */
int32_t PlgOverprintInitialize(void) {
  FakeLog("PlgOverprintInitialize()");
  const char* code = getenv("PLENOR_FAKE_OVERPRINT_INIT");
  return code ? atoi(code) : 0;
}

int32_t PlgDoOverprint(const char* inputFile, const char* outputFile) {
  FakeLog("PlgDoOverprint(%s,%s)", inputFile, outputFile);
  FILE* out = fopen(outputFile, "w");
  if (!out) return -1;
  fprintf(out, "overprinted %s", inputFile);
  fclose(out);
  return 3;
}
