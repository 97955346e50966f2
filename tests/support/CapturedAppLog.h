#pragma once

#include "base/TonariumLog.h"
#include "support/CapturedLog.h"

namespace CapturedAppLogDetail
{
struct OpensTheLog
{
    OpensTheLog() { TonariumLog::initialise(); }
};
} // namespace CapturedAppLogDetail

/** The application's log opened, then captured: opening it after the capture would put the file
    logger back in the capture's place, so the order is fixed here (bases are built in order). */
class CapturedAppLog final : private CapturedAppLogDetail::OpensTheLog, public CapturedLog
{
};
