// What both stores tell the user in the same words, in one place.
#pragma once

// On the console.
constexpr const char* kUnableToCreate = "ZAN - Unable to create %s\r\n";
// A link in the place of a file that would be written in place.
constexpr const char* kLinkSkipped = "ZAN - %s skipped: %s is %s\r\n";
constexpr const char* kNotAdded = "ZAN - %s not added to %s: %s\r\n";
