#pragma once
// A program that was found but could not be started (the child-process
// error text); raised by the start operations of the utility module.
#include "platform/HavrikError.h"

class EProgramStartError : public EHavrikError
{
public:
    using EHavrikError::EHavrikError;
};
