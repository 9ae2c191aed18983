// The MetaStock format's row of the data-format list (io/data_format.h):
// DATA_FORMAT 0, a directory with a MASTER file.
#pragma once

#include "io/data_format.h"

extern const DataFormat kMetaStockDataFormat;
