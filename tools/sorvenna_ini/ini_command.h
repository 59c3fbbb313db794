#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "store/exit_status.h"

namespace sorvenna {

// The whole of "sorvenna-ini": args without the program name; "-" reads
// from in; the JSON (or the record of "build JSON -") goes to out, messages
// to err. Returns the exit status.
int RunIniCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace sorvenna
