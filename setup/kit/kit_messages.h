// What the window kit tells the user, in one place.
#pragma once

// The errors of the kit, as kit_error_text gives them.
constexpr const char* kMemoryAllocationError = "Memory allocation error";
constexpr const char* kInvalidCoordinates = "Invalid coordinates";
constexpr const char* kInvalidBoxType = "Invalid box type";

// The help window's messages; kPressKeyForHelp follows each.
constexpr const char* kNoHelpCategory = "No help category defined.";
constexpr const char* kHelpFileNotFound = "Help file not found:  ";
constexpr const char* kHelpCategoryNotFound = "Help category not found:  ";
constexpr const char* kPressKeyForHelp = "\nPress a key to continue.";
