/* A lookup plug-in with one record: key "K1", fields Name, Active, Long (400
 * characters) and Sloppy (written past the promised 301 bytes). Built with
 * FAKE_PARTIAL it leaves out PlgLookupAdoExecute and PlgLookupAdoFieldAsBoolean. */
#include <string.h>

#include "fake_log.h"
#include "foundation/plugin_api.h"

static int located = 0;

#ifndef FAKE_PARTIAL
int32_t PlgLookupAdoExecute(void) {
  FakeLog("PlgLookupAdoExecute()");
  return 7;
}
#endif

void PlgLookUpAdoReOpen(void) { FakeLog("PlgLookUpAdoReOpen()"); }

int32_t PlgLookupAdoLocate(const char* keyField, const char* value) {
  FakeLog("PlgLookupAdoLocate(%s,%s)", keyField, value);
  located = strcmp(keyField, "Lookup") == 0 && strcmp(value, "K1") == 0;
  return located;
}

void PlgLookupAdoFieldAsString(const char* fieldName, char* buffer) {
  FakeLog("PlgLookupAdoFieldAsString(%s)", fieldName);
  buffer[0] = '\0';
  if (!located) return;
  if (strcmp(fieldName, "Name") == 0) {
    strcpy(buffer, "Alice");
  } else if (strcmp(fieldName, "Long") == 0) {
    /* A 400-character value, cut to the buffer as the contract says. */
    char value[401];
    for (int i = 0; i < 400; ++i) value[i] = (char)('a' + i % 26);
    value[400] = '\0';
    memcpy(buffer, value, PLG_FIELD_BUFFER_SIZE - 1);
    buffer[PLG_FIELD_BUFFER_SIZE - 1] = '\0';
  } else if (strcmp(fieldName, "Sloppy") == 0) {
    memset(buffer, 'z', 320);
    buffer[320] = '\0';
  }
}

#ifndef FAKE_PARTIAL
int32_t PlgLookupAdoFieldAsBoolean(const char* fieldName) {
  FakeLog("PlgLookupAdoFieldAsBoolean(%s)", fieldName);
  return located && strcmp(fieldName, "Active") == 0;
}
#endif

void PlgLookupAdoUnInitialize(void) { FakeLog("PlgLookupAdoUnInitialize()"); }
