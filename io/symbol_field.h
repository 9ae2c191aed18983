// Security symbols are held in fixed char fields (a SecurityRecord's symbol
// and name, a captured quote's symbol, the update's current symbol).  Every
// layer that fills one does it the same way.
#pragma once

#include <cstddef>

// Copies text into a field of size bytes: at most size - 1 characters, the
// rest of the field zeros, so it is NUL-ended and holds nothing of before.
void copy_symbol(char* field, size_t size, const char* text);
