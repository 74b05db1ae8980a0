// The arguments the process was started with, as the kernel keeps them (UTF-8 on a
// usual system), argument 0 included. Empty when they cannot be read.
#pragma once
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> ProcessArguments();

}  // namespace platform
