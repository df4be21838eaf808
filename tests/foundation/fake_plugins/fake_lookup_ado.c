/* A lookup plug-in with two records: key "K1", fields Name, Active, Long (400
 * characters), Sloppy (written past the promised 301 bytes) and the special
 * fields' columns Contact, FaxNumber, Email (blank), Subject and Notes; key
 * "K2", the same columns but not Active. Built with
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
  located = strcmp(keyField, "Lookup") != 0 ? 0 : strcmp(value, "K1") == 0 ? 1 : strcmp(value, "K2") == 0 ? 2 : 0;
  return located != 0;
}

void PlgLookupAdoFieldAsString(const char* fieldName, char* buffer) {
  FakeLog("PlgLookupAdoFieldAsString(%s)", fieldName);
  buffer[0] = '\0';
  if (!located) return;
  if (strcmp(fieldName, "Name") == 0) {
    strcpy(buffer, "Alice");
  } else if (strcmp(fieldName, "Contact") == 0) {
    strcpy(buffer, located == 1 ? " Alice Smith " : "Bob");
  } else if (strcmp(fieldName, "FaxNumber") == 0) {
    strcpy(buffer, "555-0100");
  } else if (strcmp(fieldName, "Subject") == 0) {
    strcpy(buffer, "Invoice");
  } else if (strcmp(fieldName, "Notes") == 0) {
    strcpy(buffer, "Paid");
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
  return located == 1 && strcmp(fieldName, "Active") == 0;
}
#endif

void PlgLookupAdoUnInitialize(void) { FakeLog("PlgLookupAdoUnInitialize()"); }
