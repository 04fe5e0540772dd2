/* SPDX-License-Identifier: Apache-2.0 */
/*
 * orvexer._orvexer: the Python objects over the library's C API.
 *
 * A Hasher holds one orvexer_state. digest() finalises a copy of it, so the
 * object carries on as hashlib's objects do. Inputs of GIL_MINSIZE bytes or
 * more are hashed with the GIL released; from the first such input on, the
 * object has a lock that every later call takes, so one object can be shared
 * between threads. Smaller inputs keep the GIL (releasing it costs more than
 * hashing them), which also serialises them as long as there is no lock.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <string.h>

#include <orvexer/orvexer.h>

/* The test is >= on a number of bytes, so an input of exactly 2048 bytes counts as large. What is
   measured differs by caller: hasher_absorb() rounds a bit count down to whole bytes, hash_many()
   adds up the lengths of a batch, and hmac_digest() looks at the data but not at the key. */
#define GIL_MINSIZE 2048
#define BLOCK_BYTES 64
/* Room for the largest digest, 512 / 8 bytes. The stack buffers that the final calls write to have
   this size, so a larger digest size would need it raised first. That it equals BLOCK_BYTES is a
   coincidence of values: the two are used for different things. */
#define MAX_DIGEST_BYTES 64

/* hash_many takes the buffers of this many messages at a time, so that the
   Py_buffer records of a long list never all exist at once. */
#define MANY_BATCH 256

/* Used in two places: digest_bits_arg() adds the refused value to it, and set_error() gives it
   alone when the library itself reports the size. */
static const char bad_size_message[] =
    "digest_bits must be one of 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, "
    "448, 480, 512";

/* Overwrites n bytes with zeros; n = 0 writes nothing. Used on records, digests and saved forms
   just before their memory is freed or goes out of scope. */
static void wipe(void *p, size_t n) {
    /* The writes go through a volatile pointer because a compiler may drop ordinary stores, or a
       memset, to memory that is not read again. */
    volatile unsigned char *q = (volatile unsigned char *)p;
    while (n--) *q++ = 0;
}

/* ---- arguments ---------------------------------------------------------- */

/*
 * Binds the arguments of a METH_FASTCALL | METH_KEYWORDS call to the n names
 * in names, the first max_positional of which may also be given by position.
 * out[i] is the argument for names[i] (a borrowed reference) or NULL when it
 * was not given. Returns -1 with TypeError set as Python words it.
 */
static int bind_args(const char *function, const char *const *names, Py_ssize_t n,
                     Py_ssize_t max_positional, PyObject *const *args, Py_ssize_t nargs,
                     PyObject *kwnames, PyObject **out) {
    /* Cleared before anything is bound: the keyword loop takes a non-NULL entry to mean that the
       argument was already given, and callers take NULL to mean that it was left out. This
       function does not check for required arguments; the callers do. */
    for (Py_ssize_t i = 0; i < n; ++i) out[i] = NULL;
    if (nargs > max_positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd positional argument%s (%zd given)",
                     function, max_positional, max_positional == 1 ? "" : "s", nargs);
        return -1;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    /* In this calling convention kwnames holds only the names (NULL when there are none). The
       values follow the positional arguments in args, so keyword k has its value at args[nargs +
       k]. */
    const Py_ssize_t nkw = kwnames == NULL ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t i = 0;
        while (i < n && PyUnicode_CompareWithASCIIString(key, names[i]) != 0) ++i;
        if (i == n) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function,
                         key);
            return -1;
        }
        /* Catches a name given both by position and by keyword: in new(256, digest_bits=512) the
           first loop has filled out[0], and the keyword finds it taken. */
        if (out[i] != NULL) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                         names[i]);
            return -1;
        }
        out[i] = args[nargs + k];
    }
    return 0;
}

/* The digest size from a Python integer (or an object with __index__);
   256 when arg is NULL. Returns 0 with an exception set on failure. */
static unsigned digest_bits_arg(PyObject *arg) {
    /* Only an argument that was left out gives the default. An explicit None goes on to
       PyNumber_Index and raises TypeError. */
    if (arg == NULL) return 256;
    PyObject *index = PyNumber_Index(arg);
    if (index == NULL) {
        /* Only a TypeError is reworded. Any other exception raised by an object's own __index__
           passes through unchanged. */
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Format(PyExc_TypeError, "digest_bits must be an integer, not '%.200s'",
                         Py_TYPE(arg)->tp_name);
        }
        /* 0 can stand for failure because it is never an accepted size; callers test for it and
           return with the exception already set. */
        return 0;
    }
    int overflow = 0;
    const long bits = PyLong_AsLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    /* -1 is both a possible value and the error mark, so the pending exception decides. A plain
       -1, or a number too large for a long (which sets overflow and no exception), goes on to the
       range check and gets the ValueError that lists the sizes. */
    if (bits == -1 && PyErr_Occurred()) return 0;
    /* Accepts 32, 64, ..., 512. For example 224 = 7 * 32 passes, 100 fails the remainder test, and
       0 and 544 fail the range tests. */
    if (overflow != 0 || bits < 32 || bits > 512 || bits % 32 != 0) {
        PyErr_Format(PyExc_ValueError, "%s; got %R", bad_size_message, arg);
        return 0;
    }
    return (unsigned)bits;
}

/*
 * The bytes of a bytes-like object, C-contiguous, in view. A str is refused
 * as hashlib refuses it; a buffer that is not C-contiguous raises
 * BufferError (its bytes in memory are not its bytes in order). what names
 * the argument in messages. Returns -1 with an exception set on failure.
 */
static int get_buffer(PyObject *obj, Py_buffer *view, const char *what) {
    /* Tested before the buffer check so that a str gets the message about encoding and not the
       general one about bytes-like objects. */
    if (PyUnicode_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "%s: strings must be encoded before hashing", what);
        return -1;
    }
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError, "%s: a bytes-like object is required, not '%.200s'", what,
                     Py_TYPE(obj)->tp_name);
        return -1;
    }
    /* Strides are asked for so that every exporter hands out its buffer
       and the contiguity check below is ours and the same for all. */
    if (PyObject_GetBuffer(obj, view, PyBUF_STRIDES) < 0) return -1;
    /* A view such as memoryview(b"abcdef")[::2] has a stride of 2 and is refused here: the hashing
       calls take a pointer and a length, and would read the skipped bytes too. The view is
       released before the return, so a caller has something to release only after a result of 0. */
    if (!PyBuffer_IsContiguous(view, 'C')) {
        PyBuffer_Release(view);
        PyErr_Format(PyExc_BufferError,
                     "%s: the buffer is not C-contiguous; hash a contiguous copy such as "
                     "bytes(memoryview(data))",
                     what);
        return -1;
    }
    /* On success the caller owns the view and must release it exactly once. While it is held, a
       bytearray refuses to be resized, which keeps view->buf valid even when the GIL is released. */
    return 0;
}

/* The exception for a result code of the C library. */
static void set_error(int code) {
    /* The exception type tells the caller what went wrong: ValueError for arguments, call order
       and saved records, OverflowError for a message that is too long, and SystemError for any
       code not named here. It must be called with the GIL held, so results from a section without
       the GIL are kept in rc and reported afterwards. */
    if (code == ORVEXER_ERR_DIGEST_SIZE) {
        PyErr_SetString(PyExc_ValueError, bad_size_message);
    } else if (code == ORVEXER_ERR_CALL_ORDER) {
        PyErr_SetString(PyExc_ValueError,
                        "no update after a piece that ended inside a byte; only digest(), "
                        "hexdigest() and copy() are allowed");
    } else if (code == ORVEXER_ERR_LENGTH) {
        PyErr_SetString(PyExc_OverflowError, orvexer_strerror(code));
    } else if (code == ORVEXER_ERR_SAVED_STATE || code == ORVEXER_ERR_MISMATCH ||
               code == ORVEXER_ERR_ARGUMENT) {
        PyErr_Format(PyExc_ValueError, "orvexer: %s", orvexer_strerror(code));
    } else {
        PyErr_Format(PyExc_SystemError, "orvexer: %s", orvexer_strerror(code));
    }
}

/* Two digits for each byte, the high half first: the byte 0xe6 becomes "e6". Returns NULL with the
   exception set when the string cannot be made. */
static PyObject *hex_string(const unsigned char *bytes, Py_ssize_t n) {
    static const char digits[] = "0123456789abcdef";
    /* A maximum character of 127 makes a compact ASCII string with one byte for each character,
       which is what allows writing through PyUnicode_1BYTE_DATA below. The string may be filled in
       place because nothing else has a reference to it yet. */
    PyObject *s = PyUnicode_New(2 * n, 127);
    if (s == NULL) return NULL;
    Py_UCS1 *out = PyUnicode_1BYTE_DATA(s);
    for (Py_ssize_t i = 0; i < n; ++i) {
        out[2 * i] = (Py_UCS1)digits[bytes[i] >> 4];
        out[2 * i + 1] = (Py_UCS1)digits[bytes[i] & 15];
    }
    return s;
}

/* ---- what a Hasher and an HMAC object share ---------------------------- */

/* The start of both objects: the digest size, and the lock that an object
   gets with its first large input (see the top of this file). */
typedef struct {
    /* ObjectHead must stay the first member of HasherObject and HmacObject: the shared functions
       receive an ObjectHead pointer and absorb() and hmac_step() cast it back to the full object.
       digest_bits is set when an object is made and not changed later, so it is read without the
       lock. */
    PyObject_HEAD
    unsigned digest_bits;
    /* NULL until it is needed. It is created with the GIL held, so two threads cannot both make
       one, and it stays with the object until object_free(). */
    PyThread_type_lock lock; /* made at the first input of GIL_MINSIZE bytes */
} ObjectHead;

/* Takes an object's lock when it has one; waits for it without the GIL. */
static void enter(ObjectHead *o) {
    /* The first try does not wait, so a free lock is taken without giving up the GIL. Only when
       another thread has it is the GIL released for the wait. Waiting with the GIL held would stop
       the other threads, including one that has this lock and needs the GIL before it can release
       it. */
    if (o->lock != NULL && !PyThread_acquire_lock(o->lock, NOWAIT_LOCK)) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(o->lock, WAIT_LOCK);
        Py_END_ALLOW_THREADS
    }
}

/* Must follow enter() with the GIL kept in between. o->lock is then the same at both calls: if it
   was NULL in enter(), no other thread can have made a lock that this call would release without
   having taken it. */
static void leave(ObjectHead *o) {
    if (o->lock != NULL) PyThread_release_lock(o->lock);
}

/* Adds a piece of n units (bits or bytes, as step counts them) to the
   object through step, which runs with the object's lock held or, without
   one, with the GIL. A large piece makes the lock if there is none yet and
   runs with the GIL released. Returns step's C library result code. */
typedef int (*absorb_step)(ObjectHead *o, const void *data, unsigned long long n);

/* The step may run without the GIL, so it must not use Python objects or set exceptions; it
   reports through its return code. The caller holds the buffer view across the call, which keeps
   data valid meanwhile. */
static int absorb_locked(ObjectHead *o, int large, absorb_step step, const void *data,
                         unsigned long long n) {
    int rc;
    /* Checked and assigned while the GIL is still held. A thread using this object without a lock
       holds the GIL for its whole access, so none can be halfway through when the lock appears. */
    if (o->lock == NULL && large) {
        /* Failing to make a lock only means keeping the GIL. */
        o->lock = PyThread_allocate_lock();
    }
    /* The lock is tested again because the allocation above may have failed; a large piece then
       takes the other branch and is hashed with the GIL held. */
    if (o->lock != NULL && large) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(o->lock, WAIT_LOCK);
        rc = step(o, data, n);
        /* The lock is given back before the GIL is taken again. In the other order this thread
           would wait for the GIL while keeping others away from the object for no use. */
        PyThread_release_lock(o->lock);
        Py_END_ALLOW_THREADS
    } else {
        /* For small pieces, and for large ones without a lock. Once an object has a lock, a small
           piece must take it too, since another thread may be inside a large step without the GIL. */
        enter(o);
        rc = step(o, data, n);
        leave(o);
    }
    return rc;
}

/* Copies the object's record under its lock, for digest() and copy(). */
static void copy_locked(ObjectHead *o, void *to, const void *record, size_t bytes) {
    /* The record must not be read while a large update is changing it, or the copy would mix two
       states. Only the copying needs the lock; what the caller does with its own copy does not. */
    enter(o);
    memcpy(to, record, bytes);
    leave(o);
}

/* The C library's final call of an object's kind, on a copy of its record
   (which the call wipes). */
typedef int (*final_call)(void *copy, unsigned char *out);

/* The digest of the object's message so far, as bytes or as hex; the
   object is left as it was. Runs final on a copy of record (record_bytes,
   one of the two state types), made under the object's lock; the copy and
   the digest on the stack are wiped before this returns. */
static PyObject *object_digest(ObjectHead *o, const void *record, size_t record_bytes, final_call final,
                               int hex) {
    /* A union gives storage large enough and suitably aligned for either state, so one function
       serves both kinds of object. record_bytes says how much of it is filled, and final must be
       the call that belongs to that state type. */
    union {
        orvexer_state hash;
        orvexer_hmac_state hmac;
    } copy;
    unsigned char out[MAX_DIGEST_BYTES];
    /* Finalising ends a computation, so it is done on the copy; the object's own record can then
       take more data. Later updates by other threads do not affect this digest. */
    copy_locked(o, &copy, record, record_bytes);
    const int rc = final(&copy, out);
    if (rc != ORVEXER_OK) {
        /* The error path wipes the copy itself and does not count on a failed final call having
           done so. */
        wipe(&copy, sizeof copy);
        set_error(rc);
        return NULL;
    }
    /* Only the first digest_bits / 8 bytes of out are the digest: 28 of the 64 for ORVEXER-224. */
    const Py_ssize_t n = (Py_ssize_t)(o->digest_bits / 8);
    PyObject *result = hex ? hex_string(out, n) : PyBytes_FromStringAndSize((const char *)out, n);
    /* The result object has its own copy of the bytes by now. This also runs when making that
       object failed, and NULL is then returned with its exception. */
    wipe(out, sizeof out);
    return result;
}

/* None, or NULL with the exception for a C library result code. */
static PyObject *none_or_error(int rc) {
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    Py_RETURN_NONE;
}

/* The digest size from a saved record that the library has accepted: two
   bytes, little-endian, after the eight of the header. */
static unsigned saved_digest_bits(const Py_buffer *saved) {
    const unsigned char *p = (const unsigned char *)saved->buf;
    /* The low byte comes first: 256 is stored as 0x00, 0x01 and read back as 0 | 1 << 8. Call this
       only after the library's restore call has returned ORVEXER_OK, since the length of saved is
       not checked here. */
    return (unsigned)p[8] | (unsigned)p[9] << 8;
}

/* Frees the object with its lock, wiping its record first. */
static void object_free(ObjectHead *o, void *record, size_t bytes) {
    /* No call can be holding or waiting for the lock at this point, because a running method keeps
       a reference to its object. The record has to be wiped before tp_free, after which the memory
       no longer belongs to the object. */
    if (o->lock != NULL) PyThread_free_lock(o->lock);
    wipe(record, bytes);
    Py_TYPE(o)->tp_free(o);
}

static PyObject *object_get_digest_size(ObjectHead *o, void *closure) {
    (void)closure;
    return PyLong_FromUnsignedLong(o->digest_bits / 8);
}

static PyObject *object_get_digest_bits(ObjectHead *o, void *closure) {
    (void)closure;
    return PyLong_FromUnsignedLong(o->digest_bits);
}

static PyObject *object_get_block_size(ObjectHead *o, void *closure) {
    (void)o;
    (void)closure;
    return PyLong_FromLong(BLOCK_BYTES);
}

/* ---- the Hasher object -------------------------------------------------- */

typedef struct {
    ObjectHead head;
    orvexer_state state;
    /* Changed only together with state: absorb() sets it while it has exclusive use of the object,
       hasher_copy() reads both under one lock, and module_restore() takes it from the saved
       record. */
    int ended; /* a piece ended inside a byte: no more updates */
} HasherObject;

static PyTypeObject Hasher_Type;

/* Adds bits bits of data; an absorb_step. */
static int absorb(ObjectHead *o, const void *data, unsigned long long bits) {
    HasherObject *self = (HasherObject *)o;
    /* Refuses any further piece, even an empty one, so update(b"") raises ValueError too once a
       piece has ended inside a byte. */
    if (self->ended) return ORVEXER_ERR_CALL_ORDER;
    const int rc = orvexer_update_bits(&self->state, data, bits);
    /* Set only after the library has accepted the piece. Adding 13 bits ends the message inside
       its second byte (13 % 8 = 5); adding 16 leaves it open. */
    if (rc == ORVEXER_OK && bits % 8 != 0) self->ended = 1;
    return rc;
}

/* Adds the first bits bits of view; releases the GIL for large pieces.
   Returns a C library result code. */
static int hasher_absorb(HasherObject *self, const Py_buffer *view, unsigned long long bits) {
    /* The division rounds down: 16384 bits are 2048 bytes and large, while 16383 bits give 2047
       and stay small although they touch 2048 bytes. */
    return absorb_locked(&self->head, bits / 8 >= GIL_MINSIZE, absorb, view->buf, bits);
}

/* Adds all of view: its length in bits must fit in 64 bits, which a
   buffer of 2^61 bytes or more does not (8 * len would wrap). */
static int hasher_absorb_all(HasherObject *self, const Py_buffer *view) {
    /* The limit is 2^61 - 1 bytes, whose 8 * len is 2^64 - 8 and still fits. This checks one piece
       only; the total over several pieces is left to orvexer_update_bits. */
    if ((unsigned long long)view->len > 0xffffffffffffffffull / 8) return ORVEXER_ERR_LENGTH;
    return hasher_absorb(self, view, 8ull * (unsigned long long)view->len);
}

static HasherObject *hasher_alloc(PyTypeObject *type, unsigned digest_bits) {
    HasherObject *self = (HasherObject *)type->tp_alloc(type, 0);
    if (self == NULL) return NULL;
    /* These fields are set before orvexer_init because the failure path drops the object, and
       hasher_dealloc then looks at the lock. */
    self->head.digest_bits = digest_bits;
    self->head.lock = NULL;
    self->ended = 0;
    const int rc = orvexer_init(&self->state, digest_bits);
    if (rc != ORVEXER_OK) {
        /* Dropped before the exception is set, so that no deallocation runs while it is pending. */
        Py_DECREF(self);
        set_error(rc);
        return NULL;
    }
    return self;
}

/* A new object of digest_bits bits holding data (NULL: nothing). */
static PyObject *hasher_create(PyTypeObject *type, unsigned digest_bits, PyObject *data) {
    Py_buffer view;
    /* The buffer is taken first, so an unsuitable data argument fails before an object exists. An
       explicit None is not bytes-like and raises TypeError here, unlike the msg of an HMAC. */
    if (data != NULL && get_buffer(data, &view, "data") < 0) return NULL;
    HasherObject *self = hasher_alloc(type, digest_bits);
    if (self != NULL && data != NULL) {
        const int rc = hasher_absorb_all(self, &view);
        if (rc != ORVEXER_OK) {
            set_error(rc);
            /* Py_CLEAR frees the half-made object and sets self to NULL, which the common exit
               below then returns with the exception in place. */
            Py_CLEAR(self);
        }
    }
    if (data != NULL) PyBuffer_Release(&view);
    return (PyObject *)self;
}

static void hasher_dealloc(HasherObject *self) {
    object_free(&self->head, &self->state, sizeof self->state);
}

static PyObject *hasher_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    /* The size comes first here and in new(), while hash() takes the data first. All the setup is
       done in tp_new and there is no tp_init, so calling __init__ on an existing Hasher does not
       restart it. */
    static char *keywords[] = {"digest_bits", "data", NULL};
    PyObject *bits_arg = NULL, *data = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:Hasher", keywords, &bits_arg, &data))
        return NULL;
    const unsigned bits = digest_bits_arg(bits_arg);
    if (bits == 0) return NULL;
    return hasher_create(type, bits, data);
}

PyDoc_STRVAR(update_doc,
             "update(data, /)\n--\n\n"
             "Add the bytes of a bytes-like object to the message.\n\n"
             "Raises ValueError after update_bits() with a length that is not a\n"
             "multiple of 8, OverflowError for 2**61 bytes or more (over 2**64 - 1\n"
             "bits).");

static PyObject *hasher_update(HasherObject *self, PyObject *data) {
    Py_buffer view;
    if (get_buffer(data, &view, "data") < 0) return NULL;
    const int rc = hasher_absorb_all(self, &view);
    /* Released before the exception for rc is set, and on success and failure alike. */
    PyBuffer_Release(&view);
    return none_or_error(rc);
}

PyDoc_STRVAR(update_bits_doc,
             "update_bits(data, bits, /)\n--\n\n"
             "Add the first bits bits of data to the message: ceil(bits / 8) bytes,\n"
             "the first bit being the most significant bit of the first byte. When\n"
             "bits is not a multiple of 8 the piece ends inside a byte (its low bits\n"
             "are ignored) and must be the last one: update() and update_bits() then\n"
             "raise ValueError, digest(), hexdigest() and copy() still work.\n"
             "bits must be from 0 to 8 * len(data).");

static PyObject *hasher_update_bits(HasherObject *self, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "update_bits() takes exactly 2 arguments (%zd given)", nargs);
        return NULL;
    }
    /* Converted before the buffer is taken: __index__ may run Python code that changes the data
       object, and the length compared below must be the one of the view that is held. */
    PyObject *bits_obj = PyNumber_Index(args[1]);
    if (bits_obj == NULL) return NULL;
    Py_buffer view;
    if (get_buffer(args[0], &view, "data") < 0) {
        Py_DECREF(bits_obj);
        return NULL;
    }
    int overflow = 0;
    const long long bits = PyLong_AsLongLongAndOverflow(bits_obj, &overflow);
    Py_DECREF(bits_obj);
    if (bits == -1 && PyErr_Occurred()) {
        PyBuffer_Release(&view);
        return NULL;
    }
    /* Compared in bytes: 8 * len wraps for a buffer of 2^61 bytes or more. */
    if (overflow != 0 || bits < 0 ||
        ((unsigned long long)bits + 7) / 8 > (unsigned long long)view.len) {
        PyErr_Format(PyExc_ValueError, "bits must be from 0 to 8 * len(data) = %llu; got %R",
                     8ull * (unsigned long long)view.len, args[1]);
        PyBuffer_Release(&view);
        return NULL;
    }
    /* The check above ensures that the library reads no further than the view: for 2 bytes of
       data, 16 bits give (16 + 7) / 8 = 2 and pass, 17 give 3 and are refused. 0 bits are accepted
       and leave the object open for more. */
    const int rc = hasher_absorb(self, &view, (unsigned long long)bits);
    PyBuffer_Release(&view);
    return none_or_error(rc);
}

/* A final_call. */
static int hasher_final(void *copy, unsigned char *out) {
    return orvexer_final((orvexer_state *)copy, out);
}

PyDoc_STRVAR(digest_doc, "digest()\n--\n\n"
                         "The digest of the message so far, digest_size bytes. The object is\n"
                         "not changed: more data may follow, and digest() may be called again.");

static PyObject *hasher_digest(HasherObject *self, PyObject *unused) {
    (void)unused;
    return object_digest(&self->head, &self->state, sizeof self->state, hasher_final, 0);
}

PyDoc_STRVAR(hexdigest_doc, "hexdigest()\n--\n\n"
                            "The digest as a string of lower-case hexadecimal digits.");

static PyObject *hasher_hexdigest(HasherObject *self, PyObject *unused) {
    (void)unused;
    return object_digest(&self->head, &self->state, sizeof self->state, hasher_final, 1);
}

PyDoc_STRVAR(copy_doc, "copy()\n--\n\n"
                       "An independent object holding the same message so far.");

static PyObject *hasher_copy(HasherObject *self, PyObject *unused) {
    (void)unused;
    /* Allocated directly and not with hasher_alloc(), since the copied state replaces what
       orvexer_init would set up. Each field must therefore be filled in here, and a new member of
       HasherObject has to be added to this list as well as to module_restore(). */
    HasherObject *c = (HasherObject *)Py_TYPE(self)->tp_alloc(Py_TYPE(self), 0);
    if (c == NULL) return NULL;
    /* A lock is never shared between objects. The copy starts without one and makes its own at its
       first large input. */
    c->head.lock = NULL;
    c->head.digest_bits = self->head.digest_bits;
    /* state and ended are copied under one hold of the lock, so a large update in another thread
       cannot come between them. copy_locked() would cover only the state. */
    enter(&self->head);
    memcpy(&c->state, &self->state, sizeof c->state);
    c->ended = self->ended;
    leave(&self->head);
    return (PyObject *)c;
}

/* The saved form of the object's computation, as a bytes object. */
static PyObject *hasher_saved_bytes(HasherObject *self) {
    /* The saved form has a fixed size whatever the length of the message. It is built on the stack
       and wiped once the bytes object has its copy. */
    unsigned char saved[ORVEXER_SAVED_BYTES];
    enter(&self->head);
    const int rc = orvexer_save(&self->state, saved, sizeof saved);
    leave(&self->head);
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    PyObject *result = PyBytes_FromStringAndSize((const char *)saved, sizeof saved);
    wipe(saved, sizeof saved);
    return result;
}

PyDoc_STRVAR(save_doc,
             "save()\n--\n\n"
             "The computation so far as bytes in the library's saved form, which\n"
             "orvexer.restore() (or the C call orvexer_restore, on any processor)\n"
             "turns back into a Hasher that carries on from here. The saved form\n"
             "holds everything needed to continue the hash, so it is as secret as\n"
             "the data hashed so far. Its integrity word catches accidents, not\n"
             "attackers.");

static PyObject *hasher_save(HasherObject *self, PyObject *unused) {
    (void)unused;
    return hasher_saved_bytes(self);
}

/* Set by PyInit__orvexer before the module can be used, and holds a reference of its own. */
static PyObject *module_restore_function = NULL; /* orvexer.restore, for pickling */

/* Pickles through the saved form: (orvexer.restore, (saved,)). */
static PyObject *hasher_reduce(HasherObject *self, PyObject *unused) {
    (void)unused;
    PyObject *saved = hasher_saved_bytes(self);
    if (saved == NULL) return NULL;
    /* The N code passes the reference to saved on to the new tuple, so it must not be released
       here; O takes a new reference to the function. Python's copy.copy() also arrives here, as
       the type has no __copy__. */
    return Py_BuildValue("O(N)", module_restore_function, saved);
}

static PyObject *hasher_get_name(HasherObject *self, void *closure) {
    (void)closure;
    return PyUnicode_FromFormat("orvexer-%u", self->head.digest_bits);
}

static PyObject *hasher_repr(HasherObject *self) {
    return PyUnicode_FromFormat("<orvexer-%u %s object @ %p>", self->head.digest_bits,
                                Py_TYPE(self)->tp_name, (void *)self);
}

static PyMethodDef hasher_methods[] = {
    {"update", (PyCFunction)hasher_update, METH_O, update_doc},
    {"update_bits", (PyCFunction)(void (*)(void))hasher_update_bits, METH_FASTCALL,
     update_bits_doc},
    {"digest", (PyCFunction)hasher_digest, METH_NOARGS, digest_doc},
    {"hexdigest", (PyCFunction)hasher_hexdigest, METH_NOARGS, hexdigest_doc},
    {"copy", (PyCFunction)hasher_copy, METH_NOARGS, copy_doc},
    {"save", (PyCFunction)hasher_save, METH_NOARGS, save_doc},
    {"__reduce__", (PyCFunction)hasher_reduce, METH_NOARGS,
     "Pickles the object through its saved form (see save())."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef hasher_getset[] = {
    {"name", (getter)hasher_get_name, NULL, "The algorithm's name, e.g. 'orvexer-256'.", NULL},
    {"digest_size", (getter)object_get_digest_size, NULL, "The digest's size in bytes.", NULL},
    {"digest_bits", (getter)object_get_digest_bits, NULL, "The digest's size in bits.", NULL},
    {"block_size", (getter)object_get_block_size, NULL,
     "The size of the blocks the hash compresses, in bytes (64).", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

PyDoc_STRVAR(hasher_doc,
             "Hasher(digest_bits=256, data=b'')\n--\n\n"
             "An Orvexer computation in progress, as hashlib's objects are: update()\n"
             "adds data, digest() and hexdigest() give the digest so far, copy()\n"
             "forks it. digest_bits is one of the sixteen multiples of 32 from 32\n"
             "to 512. Safe to share between threads. save() and orvexer.restore()\n"
             "carry a computation between processes; pickling goes through them, so\n"
             "a pickle carries the secret state of the data hashed so far.");

static PyTypeObject Hasher_Type = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "orvexer.Hasher",
    .tp_basicsize = sizeof(HasherObject),
    .tp_dealloc = (destructor)hasher_dealloc,
    .tp_repr = (reprfunc)hasher_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = hasher_doc,
    .tp_methods = hasher_methods,
    .tp_getset = hasher_getset,
    .tp_new = hasher_new,
};

/* ---- the HMAC object ---------------------------------------------------- */

/* One MAC computation, with the locking of a Hasher. The record is as
   secret as the key: wiped when the object goes, and never pickled. */
typedef struct {
    ObjectHead head;
    orvexer_hmac_state state;
} HmacObject;

/* Declared ahead of its full definition because hmac_alloc() names the type directly. */
static PyTypeObject Hmac_Type;

/* Sets up the head only and leaves state as tp_alloc zeroed it. The caller has to fill the state
   with orvexer_hmac_init, a copy or a restored record before the object is handed out. */
static HmacObject *hmac_alloc(unsigned digest_bits) {
    HmacObject *self = (HmacObject *)Hmac_Type.tp_alloc(&Hmac_Type, 0);
    if (self == NULL) return NULL;
    self->head.digest_bits = digest_bits;
    self->head.lock = NULL;
    return self;
}

/* Adds bytes bytes of data; an absorb_step. */
static int hmac_step(ObjectHead *o, const void *data, unsigned long long bytes) {
    return orvexer_hmac_update(&((HmacObject *)o)->state, data, (size_t)bytes);
}

/* Adds the bytes of view; releases the GIL for large pieces. */
static int hmac_absorb(HmacObject *self, const Py_buffer *view) {
    /* Counts bytes where a Hasher counts bits, so nothing is multiplied by 8 and no length check
       is made here; the library's return code reports any refusal. A piece of 2048 bytes or more
       runs without the GIL. */
    return absorb_locked(&self->head, view->len >= GIL_MINSIZE, hmac_step, view->buf,
                         (unsigned long long)view->len);
}

/* A new object keyed with key and holding msg (NULL or None: nothing). */
static PyObject *hmac_create(PyObject *key, PyObject *msg, unsigned digest_bits) {
    Py_buffer key_view, msg_view;
    if (get_buffer(key, &key_view, "key") < 0) return NULL;
    /* None is accepted for msg and means the same as leaving it out. An empty message is also
       accepted and adds nothing. */
    const int with_msg = msg != NULL && msg != Py_None;
    if (with_msg && get_buffer(msg, &msg_view, "msg") < 0) {
        PyBuffer_Release(&key_view);
        return NULL;
    }
    HmacObject *self = hmac_alloc(digest_bits);
    int rc = ORVEXER_OK;
    /* Each step runs only if those before it succeeded, so that all paths reach the two releases
       below. The key is processed with the GIL held, whatever its length; only the message can
       take the large path. */
    if (self != NULL) rc = orvexer_hmac_init(&self->state, digest_bits, key_view.buf, (size_t)key_view.len);
    if (self != NULL && rc == ORVEXER_OK && with_msg) rc = hmac_absorb(self, &msg_view);
    if (self != NULL && rc != ORVEXER_OK) {
        set_error(rc);
        Py_CLEAR(self);
    }
    /* Both views are released whether or not an object was made, and msg_view only if it was
       filled: without a message it is uninitialised. */
    PyBuffer_Release(&key_view);
    if (with_msg) PyBuffer_Release(&msg_view);
    return (PyObject *)self;
}

static void hmac_dealloc(HmacObject *self) {
    object_free(&self->head, &self->state, sizeof self->state);
}

static PyObject *hmac_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    (void)type;
    /* As in hmac.HMAC, key and msg come first. The key is the one required argument. */
    static char *keywords[] = {"key", "msg", "digest_bits", NULL};
    PyObject *key = NULL, *msg = NULL, *bits_arg = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:HMAC", keywords, &key, &msg, &bits_arg))
        return NULL;
    const unsigned bits = digest_bits_arg(bits_arg);
    if (bits == 0) return NULL;
    return hmac_create(key, msg, bits);
}

PyDoc_STRVAR(hmac_update_doc, "update(msg, /)\n--\n\nAdd the bytes of a bytes-like object to the message.");

static PyObject *hmac_update(HmacObject *self, PyObject *msg) {
    Py_buffer view;
    if (get_buffer(msg, &view, "msg") < 0) return NULL;
    const int rc = hmac_absorb(self, &view);
    PyBuffer_Release(&view);
    return none_or_error(rc);
}

/* A final_call. */
static int hmac_final(void *copy, unsigned char *out) {
    return orvexer_hmac_final((orvexer_hmac_state *)copy, out);
}

PyDoc_STRVAR(hmac_digest_doc, "digest()\n--\n\n"
                              "The MAC of the message so far, digest_size bytes; the object is not\n"
                              "changed.");

static PyObject *hmac_digest(HmacObject *self, PyObject *unused) {
    (void)unused;
    return object_digest(&self->head, &self->state, sizeof self->state, hmac_final, 0);
}

PyDoc_STRVAR(hmac_hexdigest_doc, "hexdigest()\n--\n\nThe MAC as a string of lower-case hexadecimal digits.");

static PyObject *hmac_hexdigest(HmacObject *self, PyObject *unused) {
    (void)unused;
    return object_digest(&self->head, &self->state, sizeof self->state, hmac_final, 1);
}

PyDoc_STRVAR(hmac_copy_doc, "copy()\n--\n\nAn independent object holding the same key and message so far.");

static PyObject *hmac_copy(HmacObject *self, PyObject *unused) {
    (void)unused;
    /* The new object keeps no link to the original: it gets its own state and, when needed, its
       own lock. If the allocation fails, the original has not been touched. */
    HmacObject *c = hmac_alloc(self->head.digest_bits);
    if (c == NULL) return NULL;
    copy_locked(&self->head, &c->state, &self->state, sizeof c->state);
    return (PyObject *)c;
}

PyDoc_STRVAR(hmac_save_doc,
             "save()\n--\n\n"
             "The MAC computation so far as bytes in the library's saved form, which\n"
             "orvexer.restore_hmac() turns back into an HMAC object. It stands in\n"
             "for the key: whoever holds it can compute MACs of any message under\n"
             "that key. Keep it as secret as the key.");

static PyObject *hmac_save(HmacObject *self, PyObject *unused) {
    (void)unused;
    unsigned char saved[ORVEXER_HMAC_SAVED_BYTES];
    /* Saving reads the whole record, so it takes the lock like a digest does; otherwise a large
       update in another thread could change the record during the call. */
    enter(&self->head);
    const int rc = orvexer_hmac_save(&self->state, saved, sizeof saved);
    leave(&self->head);
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    PyObject *result = PyBytes_FromStringAndSize((const char *)saved, sizeof saved);
    wipe(saved, sizeof saved);
    return result;
}

static PyObject *hmac_reduce(HmacObject *self, PyObject *unused) {
    (void)self;
    (void)unused;
    /* Defined so that pickling stops with this message in place of Python's default handling.
       copy.copy() goes through the same method and is refused too; copy() is the way to fork an
       object. */
    PyErr_SetString(PyExc_TypeError,
                    "cannot pickle an orvexer.HMAC object: its state stands in for the key; "
                    "use save() and orvexer.restore_hmac() where that is meant");
    return NULL;
}

static PyObject *hmac_get_name(HmacObject *self, void *closure) {
    (void)closure;
    return PyUnicode_FromFormat("hmac-orvexer-%u", self->head.digest_bits);
}

static PyMethodDef hmac_methods[] = {
    {"update", (PyCFunction)hmac_update, METH_O, hmac_update_doc},
    {"digest", (PyCFunction)hmac_digest, METH_NOARGS, hmac_digest_doc},
    {"hexdigest", (PyCFunction)hmac_hexdigest, METH_NOARGS, hmac_hexdigest_doc},
    {"copy", (PyCFunction)hmac_copy, METH_NOARGS, hmac_copy_doc},
    {"save", (PyCFunction)hmac_save, METH_NOARGS, hmac_save_doc},
    {"__reduce__", (PyCFunction)hmac_reduce, METH_NOARGS, "Refuses pickling: see save()."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef hmac_getset[] = {
    {"name", (getter)hmac_get_name, NULL, "The MAC's name, e.g. 'hmac-orvexer-256'.", NULL},
    {"digest_size", (getter)object_get_digest_size, NULL, "The MAC's size in bytes.", NULL},
    {"digest_bits", (getter)object_get_digest_bits, NULL, "The MAC's size in bits.", NULL},
    {"block_size", (getter)object_get_block_size, NULL, "The hash's block size in bytes (64).", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

PyDoc_STRVAR(hmac_doc,
             "HMAC(key, msg=None, digest_bits=256)\n--\n\n"
             "HMAC (RFC 2104) over Orvexer with digests of digest_bits bits, as\n"
             "hmac.HMAC: update() adds data, digest() and hexdigest() give the MAC\n"
             "so far, copy() forks it. Keys longer than the 64-byte block are hashed\n"
             "first. Safe to share between threads. Not picklable (see save()).");

static PyTypeObject Hmac_Type = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "orvexer.HMAC",
    .tp_basicsize = sizeof(HmacObject),
    .tp_dealloc = (destructor)hmac_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = hmac_doc,
    .tp_methods = hmac_methods,
    .tp_getset = hmac_getset,
    .tp_new = hmac_new,
};

/* ---- module functions --------------------------------------------------- */

PyDoc_STRVAR(new_doc,
             "new(digest_bits=256, data=b'')\n--\n\n"
             "A new Hasher for digests of digest_bits bits (32, 64, ..., 512),\n"
             "with data already added.");

static PyObject *module_new(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                            PyObject *kwnames) {
    (void)module;
    static const char *const names[] = {"digest_bits", "data"};
    PyObject *a[2];
    if (bind_args("new", names, 2, 2, args, nargs, kwnames, a) < 0) return NULL;
    const unsigned bits = digest_bits_arg(a[0]);
    if (bits == 0) return NULL;
    /* An argument left out is NULL in a[1], which hasher_create() takes as no data. */
    return hasher_create(&Hasher_Type, bits, a[1]);
}

/* orvexer_224(data=b'', *, usedforsecurity=True) and its siblings. */
static PyObject *fixed_constructor(const char *function, unsigned bits, PyObject *const *args,
                                   Py_ssize_t nargs, PyObject *kwnames) {
    /* With one positional argument allowed, usedforsecurity can be given by keyword only. Its
       value is not looked at, so any object is accepted. */
    static const char *const names[] = {"data", "usedforsecurity"};
    PyObject *a[2];
    if (bind_args(function, names, 2, 1, args, nargs, kwnames, a) < 0) return NULL;
    return hasher_create(&Hasher_Type, bits, a[0]);
}

/* BITS goes to hasher_create() without passing digest_bits_arg(), so it must be written as one of
   the supported sizes. Each use makes a function and its doc string; both also need an entry in
   module_methods to be seen from Python. */
#define FIXED_CONSTRUCTOR(BITS)                                                                  \
    PyDoc_STRVAR(orvexer_##BITS##_doc,                                                           \
                 "orvexer_" #BITS "(data=b'', *, usedforsecurity=True)\n--\n\n"                  \
                 "A new Hasher for " #BITS "-bit digests, as new(" #BITS ", data).\n"           \
                 "usedforsecurity is accepted for hashlib's sake and changes nothing.");         \
    static PyObject *module_orvexer_##BITS(PyObject *module, PyObject *const *args,              \
                                           Py_ssize_t nargs, PyObject *kwnames) {                \
        (void)module;                                                                            \
        return fixed_constructor("orvexer_" #BITS, BITS, args, nargs, kwnames);                  \
    }

FIXED_CONSTRUCTOR(224)
FIXED_CONSTRUCTOR(256)
FIXED_CONSTRUCTOR(384)
FIXED_CONSTRUCTOR(512)

PyDoc_STRVAR(hash_doc, "hash(data, digest_bits=256)\n--\n\n"
                       "The digest of the bytes of data, in one call.");

static PyObject *module_hash(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                             PyObject *kwnames) {
    (void)module;
    static const char *const names[] = {"data", "digest_bits"};
    PyObject *a[2];
    if (bind_args("hash", names, 2, 2, args, nargs, kwnames, a) < 0) return NULL;
    if (a[0] == NULL) {
        PyErr_SetString(PyExc_TypeError, "hash() missing required argument 'data' (pos 1)");
        return NULL;
    }
    const unsigned bits = digest_bits_arg(a[1]);
    if (bits == 0) return NULL;

    /* The digest is written straight into the new bytes object, which is allowed only as long as
       no other code has seen it. On failure it is dropped and its contents never reach the caller. */
    PyObject *result = PyBytes_FromStringAndSize(NULL, bits / 8);
    if (result == NULL) return NULL;
    unsigned char *out = (unsigned char *)PyBytes_AS_STRING(result);
    int rc;
    /* The exact type test leaves subclasses of bytes to the general path below. The argument is
       kept alive by the caller and bytes do not change, so no view is needed. */
    if (PyBytes_CheckExact(a[0]) && PyBytes_GET_SIZE(a[0]) < GIL_MINSIZE) {
        /* The common short case, without the buffer protocol. */
        rc = orvexer_hash(bits, PyBytes_AS_STRING(a[0]), (size_t)PyBytes_GET_SIZE(a[0]), out);
    } else {
        Py_buffer view;
        if (get_buffer(a[0], &view, "data") < 0) {
            Py_DECREF(result);
            return NULL;
        }
        /* The view is held across the whole call, so the memory stays in place while other threads
           run. rc is only turned into an exception after the GIL is back and the view released. */
        if (view.len >= GIL_MINSIZE) {
            Py_BEGIN_ALLOW_THREADS
            rc = orvexer_hash(bits, view.buf, (size_t)view.len, out);
            Py_END_ALLOW_THREADS
        } else {
            rc = orvexer_hash(bits, view.buf, (size_t)view.len, out);
        }
        PyBuffer_Release(&view);
    }
    if (rc != ORVEXER_OK) {
        Py_DECREF(result);
        set_error(rc);
        return NULL;
    }
    return result;
}

PyDoc_STRVAR(hash_many_doc,
             "hash_many(messages, digest_bits=256)\n--\n\n"
             "The digests of an iterable of bytes-like objects, as a list in the same\n"
             "order; each equals hash(message, digest_bits). It goes through the\n"
             "library's many-message call, which can hash several short messages side\n"
             "by side.");

static PyObject *module_hash_many(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                                  PyObject *kwnames) {
    (void)module;
    static const char *const names[] = {"messages", "digest_bits"};
    PyObject *a[2];
    if (bind_args("hash_many", names, 2, 2, args, nargs, kwnames, a) < 0) return NULL;
    if (a[0] == NULL) {
        PyErr_SetString(PyExc_TypeError,
                        "hash_many() missing required argument 'messages' (pos 1)");
        return NULL;
    }
    const unsigned bits = digest_bits_arg(a[1]);
    if (bits == 0) return NULL;
    const size_t digest_bytes = bits / 8;

    /* Iterating these would give single characters or integers, and the error would then be about
       message 0. Testing for them here gives a message about the call itself; an empty one is
       refused as well. */
    if (PyUnicode_Check(a[0]) || PyBytes_Check(a[0]) || PyByteArray_Check(a[0]) ||
        PyMemoryView_Check(a[0])) {
        PyErr_Format(PyExc_TypeError,
                     "hash_many() takes an iterable of messages, not one '%.200s'; use hash() "
                     "for a single message",
                     Py_TYPE(a[0])->tp_name);
        return NULL;
    }
    /* A tuple of its own keeps every message alive while the GIL is
       released, whatever other threads do to the caller's container. */
    PyObject *items = PySequence_Tuple(a[0]);
    if (items == NULL) return NULL;
    const Py_ssize_t count = PyTuple_GET_SIZE(items);
    /* The list starts with count empty slots, which the loop fills in order. It must not be handed
       out before all are filled; dropping a partly filled one on failure is allowed. */
    PyObject *result = PyList_New(count);
    Py_buffer *views = PyMem_Calloc(MANY_BATCH, sizeof *views);
    const void **pointers = PyMem_Calloc(MANY_BATCH, sizeof *pointers);
    size_t *lengths = PyMem_Calloc(MANY_BATCH, sizeof *lengths);
    /* One batch of digests, packed without gaps and reused for each batch: 256 * 32 = 8192 bytes
       for 256-bit digests. */
    unsigned char *digests = PyMem_Calloc(MANY_BATCH, digest_bytes);
    if (result == NULL || views == NULL || pointers == NULL || lengths == NULL || digests == NULL) {
        /* PyList_New sets its own exception when it fails, while PyMem_Calloc sets none and needs
           one here. */
        if (result != NULL) PyErr_NoMemory();
        goto fail;
    }

    for (Py_ssize_t start = 0; start < count; start += MANY_BATCH) {
        /* The last batch may be short: 600 messages are taken as 256, 256 and 88. With no messages
           the loop does not run and an empty list is returned. */
        const Py_ssize_t n = count - start < MANY_BATCH ? count - start : MANY_BATCH;
        /* Counts the views taken so far. If get_buffer() refuses message 3 of a batch, the loop
           stops with held = 3 and exactly views 0 to 2 are released below. */
        Py_ssize_t held = 0;
        size_t total = 0;
        for (; held < n; ++held) {
            char what[64];
            /* Numbers the message within the whole input, not within the batch, so the error tells
               the caller which item to look at. */
            PyOS_snprintf(what, sizeof what, "message %zd", start + held);
            if (get_buffer(PyTuple_GET_ITEM(items, start + held), &views[held], what) < 0) break;
            pointers[held] = views[held].buf;
            lengths[held] = (size_t)views[held].len;
            total += lengths[held];
        }
        int rc = ORVEXER_OK;
        if (held == n) {
            /* The sum of the batch decides, since the batch is one library call: 256 messages of 8
               bytes reach 2048 and are hashed without the GIL, though each is short. */
            if (total >= GIL_MINSIZE) {
                Py_BEGIN_ALLOW_THREADS
                rc = orvexer_hash_many(bits, pointers, lengths, (size_t)n, digests);
                Py_END_ALLOW_THREADS
            } else {
                rc = orvexer_hash_many(bits, pointers, lengths, (size_t)n, digests);
            }
        }
        for (Py_ssize_t i = 0; i < held; ++i) PyBuffer_Release(&views[i]);
        /* Tested before rc, which is still ORVEXER_OK when the batch was not hashed. The exception
           from get_buffer() is already set. */
        if (held != n) goto fail;
        if (rc != ORVEXER_OK) {
            set_error(rc);
            goto fail;
        }
        for (Py_ssize_t i = 0; i < n; ++i) {
            /* Digest i of the batch starts at i * digest_bytes: with 32-byte digests, number 2 is
               at offset 64. */
            PyObject *d = PyBytes_FromStringAndSize((const char *)digests + (size_t)i * digest_bytes,
                                                    (Py_ssize_t)digest_bytes);
            if (d == NULL) goto fail;
            /* Hands the reference to d over to the list, so d is not released here. */
            PyList_SET_ITEM(result, start + i, d);
        }
    }
    PyMem_Free(views);
    PyMem_Free(pointers);
    PyMem_Free(lengths);
    PyMem_Free(digests);
    Py_DECREF(items);
    return result;

fail:
    /* Every jump to this point comes with an exception set and with no view still held. PyMem_Free
       accepts NULL, so allocations that failed need no test; result may be NULL too, hence the
       XDECREF. */
    PyMem_Free(views);
    PyMem_Free(pointers);
    PyMem_Free(lengths);
    PyMem_Free(digests);
    Py_XDECREF(result);
    Py_DECREF(items);
    return NULL;
}

PyDoc_STRVAR(restore_doc,
             "restore(saved, /)\n--\n\n"
             "A Hasher that carries on the computation saved by Hasher.save() (or by\n"
             "the C call orvexer_save, on any processor). Raises ValueError, naming\n"
             "the reason, for bytes that are not a whole, undamaged saved record.");

static PyObject *module_restore(PyObject *module, PyObject *arg) {
    (void)module;
    Py_buffer view;
    if (get_buffer(arg, &view, "saved") < 0) return NULL;
    orvexer_state state;
    const int rc = orvexer_restore(&state, view.buf, (size_t)view.len);
    /* Byte 12 is the body's flags: bit 0, a piece ended inside a byte. */
    const int ended = rc == ORVEXER_OK && (((const unsigned char *)view.buf)[12] & 1) != 0;
    /* Read while the view is still held, and only from an accepted record: a refused one may be
       too short to contain these bytes. */
    const unsigned bits = rc == ORVEXER_OK ? saved_digest_bits(&view) : 0;
    PyBuffer_Release(&view);
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    /* The restored state takes the place of orvexer_init, so this does not use hasher_alloc() and
       sets the remaining fields itself. Without ended, a restored object would no longer refuse
       updates in absorb(). */
    HasherObject *self = (HasherObject *)Hasher_Type.tp_alloc(&Hasher_Type, 0);
    if (self == NULL) {
        wipe(&state, sizeof state);
        return NULL;
    }
    self->head.lock = NULL;
    self->head.digest_bits = bits;
    self->ended = ended;
    memcpy(&self->state, &state, sizeof state);
    /* The object now has its own copy, so the one on the stack is not left behind. The path for a
       failed allocation above wipes it as well. */
    wipe(&state, sizeof state);
    return (PyObject *)self;
}

PyDoc_STRVAR(restore_hmac_doc,
             "restore_hmac(saved, /)\n--\n\n"
             "An HMAC object that carries on the MAC computation saved by HMAC.save().\n"
             "Raises ValueError for bytes that are not a whole, undamaged saved record.");

static PyObject *module_restore_hmac(PyObject *module, PyObject *arg) {
    (void)module;
    Py_buffer view;
    if (get_buffer(arg, &view, "saved") < 0) return NULL;
    orvexer_hmac_state state;
    const int rc = orvexer_hmac_restore(&state, view.buf, (size_t)view.len);
    /* The size is taken from the record because the caller does not give one; name, digest_size
       and the length of the digest all follow from it. */
    const unsigned bits = rc == ORVEXER_OK ? saved_digest_bits(&view) : 0;
    PyBuffer_Release(&view);
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    HmacObject *self = hmac_alloc(bits);
    if (self != NULL) memcpy(&self->state, &state, sizeof state);
    /* Runs whether or not the object could be made; self is NULL with its exception set in the
       second case. */
    wipe(&state, sizeof state);
    return (PyObject *)self;
}

PyDoc_STRVAR(hmac_digest_function_doc,
             "hmac_digest(key, data, digest_bits=256)\n--\n\n"
             "The HMAC of data under key, in one call: digest_bits / 8 bytes.");

static PyObject *module_hmac_digest(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                                    PyObject *kwnames) {
    (void)module;
    static const char *const names[] = {"key", "data", "digest_bits"};
    PyObject *a[3];
    if (bind_args("hmac_digest", names, 3, 3, args, nargs, kwnames, a) < 0) return NULL;
    /* Both are required, and key is named first if neither was given. An empty key or empty data
       is an argument that was given and passes this test. */
    if (a[0] == NULL || a[1] == NULL) {
        PyErr_Format(PyExc_TypeError, "hmac_digest() missing required argument '%s'",
                     a[0] == NULL ? "key" : "data");
        return NULL;
    }
    const unsigned bits = digest_bits_arg(a[2]);
    if (bits == 0) return NULL;
    Py_buffer key, data;
    if (get_buffer(a[0], &key, "key") < 0) return NULL;
    if (get_buffer(a[1], &data, "data") < 0) {
        PyBuffer_Release(&key);
        return NULL;
    }
    unsigned char out[MAX_DIGEST_BYTES];
    int rc;
    /* Only the length of the data decides, so a long key with short data is hashed with the GIL
       held. Both views stay held until the call is over. */
    if (data.len >= GIL_MINSIZE) {
        Py_BEGIN_ALLOW_THREADS
        rc = orvexer_hmac(bits, key.buf, (size_t)key.len, data.buf, (size_t)data.len, out);
        Py_END_ALLOW_THREADS
    } else {
        rc = orvexer_hmac(bits, key.buf, (size_t)key.len, data.buf, (size_t)data.len, out);
    }
    PyBuffer_Release(&key);
    PyBuffer_Release(&data);
    if (rc != ORVEXER_OK) {
        set_error(rc);
        return NULL;
    }
    PyObject *result = PyBytes_FromStringAndSize((const char *)out, bits / 8);
    wipe(out, sizeof out);
    return result;
}

PyDoc_STRVAR(hkdf_doc,
             "hkdf(ikm, length, salt=b'', info=b'', digest_bits=256)\n--\n\n"
             "length bytes of key material derived from ikm by HKDF (RFC 5869) on\n"
             "HMAC over Orvexer. An empty salt is digest_bits / 8 zero bytes. length\n"
             "is at most 255 * digest_bits / 8; more raises ValueError.");

static PyObject *module_hkdf(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                             PyObject *kwnames) {
    (void)module;
    static const char *const names[] = {"ikm", "length", "salt", "info", "digest_bits"};
    PyObject *a[5];
    if (bind_args("hkdf", names, 5, 5, args, nargs, kwnames, a) < 0) return NULL;
    if (a[0] == NULL || a[1] == NULL) {
        PyErr_Format(PyExc_TypeError, "hkdf() missing required argument '%s'",
                     a[0] == NULL ? "ikm" : "length");
        return NULL;
    }
    const unsigned bits = digest_bits_arg(a[4]);
    if (bits == 0) return NULL;
    /* With PyExc_OverflowError a number too large for Py_ssize_t raises that exception and is not
       clipped to the nearest value. */
    const Py_ssize_t length = PyNumber_AsSsize_t(a[1], PyExc_OverflowError);
    if (length == -1 && PyErr_Occurred()) return NULL;
    /* For 256-bit digests this is 255 * 32 = 8160 bytes, for 32-bit ones 255 * 4 = 1020. A length
       of 0 is accepted. */
    const Py_ssize_t max_length = 255 * (Py_ssize_t)(bits / 8);
    if (length < 0 || length > max_length) {
        PyErr_Format(PyExc_ValueError, "length must be from 0 to 255 * digest_bits / 8 = %zd; got %zd",
                     max_length, length);
        return NULL;
    }
    Py_buffer views[3];
    /* objects, what and views share one order: ikm, salt, info. The library call takes the salt
       before the ikm, which is why it starts with views[1]. */
    PyObject *objects[3] = {a[0], a[2], a[3]};
    const char *what[3] = {"ikm", "salt", "info"};
    int held = 0;
    for (; held < 3; ++held) {
        if (objects[held] == NULL) {
            /* A salt or info that was left out becomes a NULL pointer with length 0. An explicit
               None is not treated so: get_buffer() refuses it with TypeError. */
            views[held].buf = NULL;
            views[held].len = 0;
            views[held].obj = NULL;
        } else if (get_buffer(objects[held], &views[held], what[held]) < 0) {
            break;
        }
    }
    /* held is 3 only if every input was taken. Otherwise result stays NULL, the exception from
       get_buffer() stands, and the release loop below gives back just the views before the one
       that failed. */
    PyObject *result = held == 3 ? PyBytes_FromStringAndSize(NULL, length) : NULL;
    if (result != NULL) {
        const int rc = orvexer_hkdf(bits, views[1].buf, (size_t)views[1].len, views[0].buf,
                                    (size_t)views[0].len, views[2].buf, (size_t)views[2].len,
                                    PyBytes_AS_STRING(result), (size_t)length);
        if (rc != ORVEXER_OK) {
            /* The partly written output is dropped, and NULL is returned after the views have been
               released. */
            Py_CLEAR(result);
            set_error(rc);
        }
    }
    for (int i = 0; i < held; ++i)
        if (objects[i] != NULL) PyBuffer_Release(&views[i]);
    return result;
}

PyDoc_STRVAR(compare_digest_doc,
             "compare_digest(a, b, /)\n--\n\n"
             "a == b in a time that depends on their lengths alone, as\n"
             "hmac.compare_digest: two bytes-like objects, or two str of ASCII\n"
             "characters. For MACs received from elsewhere.");

static PyObject *module_compare_digest(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
    (void)module;
    if (nargs != 2) {
        PyErr_Format(PyExc_TypeError, "compare_digest() takes exactly 2 arguments (%zd given)", nargs);
        return NULL;
    }
    const int a_str = PyUnicode_Check(args[0]), b_str = PyUnicode_Check(args[1]);
    if (a_str || b_str) {
        /* A str and a bytes-like object are never compared, not even as unequal: mixing them
           raises TypeError. */
        if (!a_str || !b_str) {
            PyErr_Format(PyExc_TypeError, "unsupported operand types(s) or combination of types: "
                                          "'%.100s' and '%.100s'",
                         Py_TYPE(args[0])->tp_name, Py_TYPE(args[1])->tp_name);
            return NULL;
        }
        /* ASCII strings hold one byte for each character, so the length in characters used below
           is also the number of bytes to compare. Strings with other characters can be stored in
           wider units. */
        if (!PyUnicode_IS_ASCII(args[0]) || !PyUnicode_IS_ASCII(args[1])) {
            PyErr_SetString(PyExc_TypeError, "comparing strings with non-ASCII characters is not supported");
            return NULL;
        }
        const Py_ssize_t n = PyUnicode_GET_LENGTH(args[0]);
        if (n != PyUnicode_GET_LENGTH(args[1])) Py_RETURN_FALSE;
        return PyBool_FromLong(orvexer_verify(PyUnicode_DATA(args[0]), PyUnicode_DATA(args[1]), (size_t)n) ==
                               ORVEXER_OK);
    }
    Py_buffer a, b;
    if (get_buffer(args[0], &a, "a") < 0) return NULL;
    if (get_buffer(args[1], &b, "b") < 0) {
        PyBuffer_Release(&a);
        return NULL;
    }
    /* The lengths must be compared first: orvexer_verify gets a single length and would read past
       the end of the shorter buffer. Different lengths give False without looking at the contents. */
    const int equal = a.len == b.len && orvexer_verify(a.buf, b.buf, (size_t)a.len) == ORVEXER_OK;
    PyBuffer_Release(&a);
    PyBuffer_Release(&b);
    return PyBool_FromLong(equal);
}

/* Expands to two initialisers, the function and its flags, and so fills two fields of a
   PyMethodDef entry. The cast goes through void (*)(void) because these functions take more
   parameters than a PyCFunction does. */
#define FASTCALL_KW(f) ((PyCFunction)(void (*)(void))(f)), METH_FASTCALL | METH_KEYWORDS

static PyMethodDef module_methods[] = {
    {"new", FASTCALL_KW(module_new), new_doc},
    {"orvexer_224", FASTCALL_KW(module_orvexer_224), orvexer_224_doc},
    {"orvexer_256", FASTCALL_KW(module_orvexer_256), orvexer_256_doc},
    {"orvexer_384", FASTCALL_KW(module_orvexer_384), orvexer_384_doc},
    {"orvexer_512", FASTCALL_KW(module_orvexer_512), orvexer_512_doc},
    {"hash", FASTCALL_KW(module_hash), hash_doc},
    {"hash_many", FASTCALL_KW(module_hash_many), hash_many_doc},
    {"restore", (PyCFunction)module_restore, METH_O, restore_doc},
    {"restore_hmac", (PyCFunction)module_restore_hmac, METH_O, restore_hmac_doc},
    {"hmac_digest", FASTCALL_KW(module_hmac_digest), hmac_digest_function_doc},
    {"hkdf", FASTCALL_KW(module_hkdf), hkdf_doc},
    {"compare_digest", (PyCFunction)(void (*)(void))module_compare_digest, METH_FASTCALL,
     compare_digest_doc},
    {NULL, NULL, 0, NULL},
};

/* m_size is -1 because the module keeps its state in globals: the two static types and
   module_restore_function. It therefore does not support separate copies of itself in
   sub-interpreters. */
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    .m_name = "orvexer._orvexer",
    .m_doc = "The compiled part of the orvexer package; import orvexer instead.",
    .m_size = -1,
    .m_methods = module_methods,
};

static int add_constants(PyObject *m) {
    PyObject *names = PyTuple_New(16);
    if (names == NULL) return -1;
    for (unsigned i = 0; i < 16; ++i) {
        /* i runs from 0 to 15 and gives "orvexer-32" up to "orvexer-512", the same form as a
           Hasher's name. */
        PyObject *s = PyUnicode_FromFormat("orvexer-%u", 32 * (i + 1));
        if (s == NULL) {
            Py_DECREF(names);
            return -1;
        }
        PyTuple_SET_ITEM(names, i, s);
    }
    /* PyModule_AddObject takes over the reference only when it succeeds, so it is released here
       only on failure. The same rule holds for the backends and for the two types. */
    if (PyModule_AddObject(m, "algorithms", names) < 0) {
        Py_DECREF(names);
        return -1;
    }

    size_t count = 0;
    while (orvexer_backend_available(count) != NULL) ++count;
    /* The backends are counted first, by asking for index 0, 1, 2, ... until NULL comes back,
       because a tuple needs its size when it is made. */
    PyObject *backends = PyTuple_New((Py_ssize_t)count);
    if (backends == NULL) return -1;
    for (size_t i = 0; i < count; ++i) {
        PyObject *s = PyUnicode_FromString(orvexer_backend_available(i));
        if (s == NULL) {
            Py_DECREF(backends);
            return -1;
        }
        PyTuple_SET_ITEM(backends, (Py_ssize_t)i, s);
    }
    if (PyModule_AddObject(m, "available_backends", backends) < 0) {
        Py_DECREF(backends);
        return -1;
    }

    if (PyModule_AddStringConstant(m, "backend", orvexer_backend_name()) < 0) return -1;
    if (PyModule_AddStringConstant(m, "__version__", orvexer_version()) < 0) return -1;
    /* On failure the caller drops the module, and with it the constants that were already added. */
    return 0;
}

PyMODINIT_FUNC PyInit__orvexer(void) {
    /* The types must be ready before the module offers them: PyType_Ready fills in inherited slots
       such as tp_alloc and tp_free, which creating and freeing objects depend on. */
    if (PyType_Ready(&Hasher_Type) < 0 || PyType_Ready(&Hmac_Type) < 0) return NULL;
    PyObject *m = PyModule_Create(&module_def);
    if (m == NULL) return NULL;
    /* The types are static and this file keeps using them, so the module is given a reference of
       its own to take over. */
    Py_INCREF(&Hasher_Type);
    if (PyModule_AddObject(m, "Hasher", (PyObject *)&Hasher_Type) < 0) {
        Py_DECREF(&Hasher_Type);
        Py_DECREF(m);
        return NULL;
    }
    Py_INCREF(&Hmac_Type);
    if (PyModule_AddObject(m, "HMAC", (PyObject *)&Hmac_Type) < 0) {
        Py_DECREF(&Hmac_Type);
        Py_DECREF(m);
        return NULL;
    }
    /* Pickles of a Hasher name orvexer.restore as the function that
       rebuilds them. */
    Py_XDECREF(module_restore_function);
    /* The function is looked up in the finished module, so it is the same object that Python code
       sees as restore. The reference from an earlier initialisation, if there was one, has been
       dropped just before. */
    module_restore_function = PyObject_GetAttrString(m, "restore");
    if (module_restore_function == NULL) {
        Py_DECREF(m);
        return NULL;
    }
    if (add_constants(m) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
