// The version of both programs.  It has one home, the project version in
// CMakeLists.txt, which the build hands in as ZAN_VERSION_MAJOR and
// ZAN_VERSION_MINOR; the banners, the report, the usage screen and the
// --version lines all read it from here.
#pragma once

#ifndef ZAN_VERSION_MAJOR
#error "ZAN_VERSION_MAJOR comes from the project version of the build"
#endif

constexpr int kVersionMajor = ZAN_VERSION_MAJOR;
constexpr int kVersionMinor = ZAN_VERSION_MINOR;

#define ZAN_STRINGIFY_(x) #x
#define ZAN_STRINGIFY(x) ZAN_STRINGIFY_(x)
// "5.3": the version as --version prints it.
constexpr const char* kVersionText =
    ZAN_STRINGIFY(ZAN_VERSION_MAJOR) "." ZAN_STRINGIFY(ZAN_VERSION_MINOR);
#undef ZAN_STRINGIFY
#undef ZAN_STRINGIFY_
