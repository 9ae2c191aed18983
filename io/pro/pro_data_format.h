// The .PRO format's row of the data-format list (io/data_format.h):
// DATA_FORMAT 1, a directory of <symbol>.PRO files.
#pragma once

#include "io/data_format.h"

extern const DataFormat kProDataFormat;
