/* SPDX-License-Identifier: Apache-2.0 */
/* The other library's calls of its own, beside the four common names. */
#ifndef ORVEXER_TESTS_CLASH_OTHER_H
#define ORVEXER_TESTS_CLASH_OTHER_H
extern int other_calls;
/* Calls the other library's Hash (or whichever Hash the program binds). */
int other_hash(unsigned char *digest);
#endif
