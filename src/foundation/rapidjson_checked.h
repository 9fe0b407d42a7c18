// RapidJSON with a failed internal check turned into an exception instead of
// an abort: JSON documents are outside input, and a wrong type that slips
// past the readers' own checks must refuse the file, not end the process.
// Include this header before any other RapidJSON header.
#pragma once

#include <stdexcept>

#ifdef RAPIDJSON_ASSERT
#error "rapidjson_checked.h must be included before any other RapidJSON header"
#endif
#define RAPIDJSON_ASSERT(x)                                                  \
  do {                                                                       \
    if (!(x)) throw std::logic_error("JSON value used as a wrong type: " #x); \
  } while (0)

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
