// The pattern search's table builder, inside the library only.
#pragma once

// Fills next[0..15] with the 16-byte pattern's failure table: next[i] is where the pattern resumes
// after a mismatch at i, -1 to move on in the text. The search builds the same table itself.
void kmpPrefixTable(const char* pattern, int* next);
