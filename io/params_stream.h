#pragma once
// The binary stream form of TIOParams ("LXIOPARAMSMAGIC", version 13200). The reader accepts
// every older version, skipping the fields that did not exist yet; every length, count and
// nesting depth is checked against what remains, and a failed load leaves the parameters as
// they were.
#include "model/ioparams.h"
#include "platform/stream.h"
#include <string>

constexpr int LX_PARAMS_STREAM_VERSION = 13200;

bool LXParamsSaveToStream(TIOParams& p, TLXStream& s);
// checkMagic: the stream starts with the magic string; a wrong one raises ELXException.
// Returns false (p unchanged) on a truncated or malformed stream; *error says why.
bool LXParamsLoadFromStream(TIOParams& p, TLXStream& s, bool checkMagic, std::string* error = nullptr);
bool LXParamsSaveToFile(TIOParams& p, const std::string& fileName, std::string* error = nullptr);
bool LXParamsLoadFromFile(TIOParams& p, const std::string& fileName, bool checkMagic, std::string* error = nullptr);
