#pragma once
// The workstation's steps answer platform::Result (platform/core/result.h).

#include "platform/core/result.h"

namespace velmora::workstation {

using platform::Failure;
using platform::failure;
using platform::Result;

}  // namespace velmora::workstation
