/* A translation plug-in that writes "translated by <map>" to the output file. */
#include "fake_log.h"
#include "foundation/plugin_api.h"

int32_t PlgDoTranslate(const char* mapFile, const char* inputFile, const char* outputFile) {
  FakeLog("PlgDoTranslate(%s,%s,%s)", mapFile, inputFile, outputFile);
  FILE* out = fopen(outputFile, "w");
  if (!out) return -1;
  fprintf(out, "translated by %s", mapFile);
  fclose(out);
  return 5;
}

void PlgTranslateEditMap(const char* mapFile) { FakeLog("PlgTranslateEditMap(%s)", mapFile); }

void PlgTranslateUnInitialize(void) { FakeLog("PlgTranslateUnInitialize()"); }
