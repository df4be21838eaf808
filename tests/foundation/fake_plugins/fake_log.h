/* The fakes append one line per call to the file named by the environment
 * variable PLENOR_FAKE_PLUGIN_LOG, so that tests see what reached them. */
#ifndef FAKE_LOG_H
#define FAKE_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static void FakeLog(const char* format, ...) {
  const char* file = getenv("PLENOR_FAKE_PLUGIN_LOG");
  if (!file || !*file) return;
  FILE* out = fopen(file, "a");
  if (!out) return;
  va_list args;
  va_start(args, format);
  vfprintf(out, format, args);
  va_end(args);
  fputc('\n', out);
  fclose(out);
}

#endif
