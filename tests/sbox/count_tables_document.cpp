// SPDX-License-Identifier: Apache-2.0
// Test driver: prints a LaTeX document holding all 128 count tables of the
// S-box difference table, in the same frame as the report, so that a LaTeX
// engine can check the count-table writers too.
#include "orvexer_sbox.h"

int main() {
    using namespace orvexer::sbox_report;
    diff_table table;
    init(table);
    sbox_xor_diff(table);
    output_tex_head();
    output_ddt(table);
    output_tex_tail();
    return 0;
}
