/* Preloaded by the allocation-failure tests: makes one chosen allocation fail.
 *
 * Setting vondrel_fail_countdown to N makes the Nth malloc, calloc or realloc call from then on return
 * NULL (one call only); 0 fails nothing. The test reads the variable back to learn whether the failure
 * came. C++ operator new allocates through malloc, so it throws std::bad_alloc for that call. */
#include <errno.h>
#include <stddef.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);

volatile long vondrel_fail_countdown = 0;

static int fails_now(void) {
    if (vondrel_fail_countdown <= 0 || --vondrel_fail_countdown != 0) return 0;
    errno = ENOMEM;
    return 1;
}

void *malloc(size_t size) { return fails_now() ? NULL : __libc_malloc(size); }

void *calloc(size_t count, size_t size) { return fails_now() ? NULL : __libc_calloc(count, size); }

void *realloc(void *block, size_t size) { return fails_now() ? NULL : __libc_realloc(block, size); }
