/* A shared object that exports none of the functions the program looks for. */
#include <stdint.h>

int32_t FakeNothing(void) { return 0; }
