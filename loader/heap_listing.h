// The debug heap listing: the blocks of the table heap and the budget,
// printed only when the debug flag is on.
#pragma once

#include "platform/console.h"
#include "platform/memory_budget.h"

void show_heap(Console& console, const TableHeap& heap, bool debug);
