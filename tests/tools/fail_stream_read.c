// SPDX-License-Identifier: Apache-2.0
// Read errors on demand, for the tests of orvexersum: a library preloaded
// into the program (LD_PRELOAD) that makes one read of a pipe fail with EIO.
//
//   ORVEXER_FAIL_STREAM_READ_AT  which read of a pipe (counted over all
//                                pipes of the process) fails: 1 for the first
//
// Reads of anything else, and those after the failing one, go through.
#define _GNU_SOURCE
// This file defines read() itself: the fortified inline wrapper of the
// headers must not be in its way.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t read_function(int, void *, size_t);

static atomic_ulong pipe_reads;

ssize_t read(int fd, void *buffer, size_t count) {
    // A data pointer to a function pointer, the way that ISO C allows.
    void *found = dlsym(RTLD_NEXT, "read");
    read_function *real_read = NULL;
    memcpy(&real_read, &found, sizeof real_read);
    if (real_read == NULL) {
        errno = ENOSYS;
        return -1;
    }
    const char *at = getenv("ORVEXER_FAIL_STREAM_READ_AT");
    struct stat st;
    if (at != NULL && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) &&
        atomic_fetch_add(&pipe_reads, 1) + 1 == strtoul(at, NULL, 10)) {
        errno = EIO;
        return -1;
    }
    return real_read(fd, buffer, count);
}
