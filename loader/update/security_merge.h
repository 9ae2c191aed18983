// The work for one security once its data file is open: where the file
// must be rewritten from, the file's tail read into the slot buffer, the
// batch's quotes merged into it by date, the buffer written back, and the
// running figures of the security's summary kept for the report.
#pragma once

#include <cstdint>

#include "loader/update/update_run.h"

// Reads the file's records from the rewrite position (or all of them, on a
// full rescan) into the slot buffer.
void load_security_tail(UpdateRun& run, const PriceRecord& first);

// Searching back from the end of the file: the index just after the first
// record older than date, or 0; previous_record holds that older record.
int32_t find_rewrite_position(UpdateRun& run, float date);

// Puts q into the slot buffer in date order; a day already held is
// replaced (the later record wins).  A full buffer stops the program.
void merge_quote(UpdateRun& run, const PriceRecord& q);

// A quote of the batch: as merge_quote, but a quote older than the range
// read from the file first widens that range back to its date, so the
// file stays in date order whatever order the batch came in.
void merge_batch_quote(UpdateRun& run, const PriceRecord& q);

int compare_dates(const PriceRecord& a, const PriceRecord& b);
// By date, and for equal dates the greater volume first; never 0.
int compare_slots(const PriceRecord& a, const PriceRecord& b);
void sort_slots(UpdateRun& run);

// Writes the buffer back from the rewrite position, completes the summary,
// reports the security and closes its file.  The last write_price result.
// A write that fails stops the run (255) with the file's header and
// MASTER record left as they were.
int flush_security(UpdateRun& run, const char* symbol);

// Running figures of one record passed to the file; slots_to_end counts
// the slots from this one to the end of the buffer.
void accumulate_figures(UpdateRun& run, const PriceRecord& w, int32_t slots_to_end);

// Adds the volumes of file records first .. end - 1 to the summary: the
// new volume_days, 0 when nothing was to be read, -1 on a read error.
int add_older_volumes(UpdateRun& run, SymbolSummary& summary, int32_t first, int32_t end);

void print_trace_line(Console& console, const PriceRecord& w, char end);
void dump_slots(UpdateRun& run);
