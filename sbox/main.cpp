// orvexer_sbox: writes to standard output a LaTeX document with eight tables
// of statistics about the XOR difference distribution table of the AES S-box.
// Takes no arguments and always exits with 0.
#include "orvexer_sbox.h"

int main() {
    using namespace orvexer::sbox_report;
    diff_table table;  // 264192 bytes on the stack
    init(table);
    sbox_xor_diff(table);
    output_tex_head();
    output_statistics(table);
    output_tex_tail();
    return 0;
}
