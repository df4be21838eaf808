/* A shared object with one exported function. */
#include <stdint.h>

int32_t FakeAnswer(void) { return 42; }
