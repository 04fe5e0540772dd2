// SPDX-License-Identifier: Apache-2.0
// Read errors on demand, for the tests of orvexerKAT: a library preloaded
// into the program (LD_PRELOAD) that makes one read of one input file fail
// with EIO.
//
//   ORVEXER_FAIL_READ_FILE   the file, by the name the program opens it with
//   ORVEXER_FAIL_READ_AT     which read of it fails: 1 for the first
//   ORVEXER_FAIL_READ_CHUNK  at most this many bytes per read (default: as
//                            many as the stream asks for), so that the
//                            failure lands at a chosen byte: read N fails
//                            after (N - 1) * CHUNK bytes
//   ORVEXER_FAIL_READ_LOG    a file to which a line is appended when the
//                            failure is injected:
//                            "<file>: read <N> failed with EIO after <B> bytes"
//
// Only the first opening of the file for reading is affected, and only
// when it is a regular file; the reads after the failing one succeed again
// (the program must stop at the first).
//
// The stream functions of glibc read through internal calls that a
// preloaded read() never sees. The stream itself is therefore replaced:
// fopen returns a stream made by fopencookie whose reads come here. The
// standard library buffers, scans and counts on it as on any file, and a
// read that returns -1 sets the stream's error flag, as a failing disk does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef FILE *open_function(const char *, const char *);

struct failing_input {
    FILE *real;                    // the stream that holds the descriptor
    unsigned long reads;           // reads asked for so far
    unsigned long fail_at;         // the read that fails
    size_t chunk;                  // most bytes per read, 0 for no limit
    unsigned long long delivered;  // bytes handed to the stream so far
    const char *name;
};

static int first_opening_taken;

static unsigned long long number_from(const char *variable) {
    const char *text = getenv(variable);
    return text != NULL ? strtoull(text, NULL, 10) : 0;
}

static void log_failure(const struct failing_input *in) {
    const char *log = getenv("ORVEXER_FAIL_READ_LOG");
    if (log == NULL) return;
    char line[512];
    const int n = snprintf(line, sizeof line, "%s: read %lu failed with EIO after %llu bytes\n",
                           in->name, in->reads, in->delivered);
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (n > 0 && write(fd, line, (size_t)n) != n) {
        // Nothing to do: the test then finds no line and fails.
    }
    close(fd);
}

static ssize_t failing_read(void *cookie, char *buffer, size_t size) {
    struct failing_input *in = cookie;
    if (++in->reads == in->fail_at) {
        log_failure(in);
        errno = EIO;
        return -1;
    }
    if (in->chunk != 0 && size > in->chunk) size = in->chunk;
    ssize_t n;
    do {
        n = read(fileno(in->real), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) in->delivered += (unsigned long long)n;
    return n;
}

static int failing_close(void *cookie) {
    struct failing_input *in = cookie;
    const int result = fclose(in->real);
    free(in);
    return result;
}

static FILE *open_file(const char *symbol, const char *path, const char *mode) {
    // A data pointer to a function pointer, the way that ISO C allows.
    void *found = dlsym(RTLD_NEXT, symbol);
    open_function *real_open = NULL;
    memcpy(&real_open, &found, sizeof real_open);
    if (real_open == NULL) {
        errno = ENOSYS;
        return NULL;
    }
    FILE *real = real_open(path, mode);
    const char *target = getenv("ORVEXER_FAIL_READ_FILE");
    if (real == NULL || target == NULL || strcmp(path, target) != 0 || first_opening_taken ||
        strcmp(mode, "r") != 0)
        return real;
    first_opening_taken = 1;

    struct stat st;
    if (fstat(fileno(real), &st) != 0 || !S_ISREG(st.st_mode)) return real;
    struct failing_input *in = calloc(1, sizeof *in);
    if (in == NULL) return real;
    in->real = real;
    in->fail_at = (unsigned long)number_from("ORVEXER_FAIL_READ_AT");
    in->chunk = (size_t)number_from("ORVEXER_FAIL_READ_CHUNK");
    in->name = target;
    const cookie_io_functions_t io = {failing_read, NULL, NULL, failing_close};
    FILE *wrapped = fopencookie(in, mode, io);
    if (wrapped == NULL) {
        free(in);
        return real;
    }
    return wrapped;
}

FILE *fopen(const char *path, const char *mode) { return open_file("fopen", path, mode); }
FILE *fopen64(const char *path, const char *mode) { return open_file("fopen64", path, mode); }
