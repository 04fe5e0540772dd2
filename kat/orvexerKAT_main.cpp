// orvexerKAT: writes the sixteen known-answer-test result files from the four
// input files in the current directory. No arguments; exit status 0 or the
// code of the first generator that failed.
#include "orvexerKAT.h"

int main() { return orvexer::kat::runAllKAT(); }
