#pragma once
// Errors of the reference and outside-program files kept beside the log
// (xplanet's configuration, the ZIP-code lists).
#include "platform/HavrikError.h"

// A file that exists but cannot be read or written.
class EReferenceFileError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};
