// What the MetaStock operations tell the user, in one place.
#pragma once

#include "io/io_messages.h"

// On the console.
constexpr const char* kLinkNotOpened = "ZAN - Unable to open %s: %s\r\n";
constexpr const char* kSkippedLayout =
    "ZAN - %s in %s skipped: field count %u, record length %u\r\n";
constexpr const char* kSkippedCount =
    "ZAN - %s skipped: %s counts %d records, the file holds %ld\r\n";
constexpr const char* kBadFieldCount = "field count not 5 or 7";
constexpr const char* kMasterFull = "MASTER holds 255 securities";
constexpr const char* kNoFileNumber = "no free file number";
constexpr const char* kXmasterFull = "XMASTER takes no more securities";
constexpr const char* kNotStorable = "its symbol cannot be stored";
constexpr const char* kEmasterOutOfStep =
    "ZAN - %s does not match MASTER (%s): only MASTER is kept up to date\r\n";
constexpr const char* kEmasterUnpaired =
    "ZAN - %s: records that do not match MASTER (%d) are left as they are\r\n";
constexpr const char* kXmasterDamaged =
    "ZAN - %s is left alone (%s): its securities are not updated\r\n";
constexpr const char* kSharedDataFile =
    "ZAN - %s is named by more than one security (%s): they are not updated\r\n";
constexpr const char* kMasterHeaderless =
    "ZAN - %s is shorter than its header while data files stand beside it: no security is "
    "added to it\r\n";
constexpr const char* kNoMasterHeader = "MASTER has no header";
constexpr const char* kMasterSeekDirection = "MSP_MASTER_SEEK - error in direction\n";
constexpr const char* kFileSeekDirection = "MSP_FILE_SEEK - error in direction\n";

// On standard error, followed by the system's description of the error.
constexpr const char* kReadError = "read error";
constexpr const char* kMasterSeek = "MSP_MASTER_SEEK";
constexpr const char* kFileSeek = "MSP_FILE_SEEK";
