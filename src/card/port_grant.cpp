/*
 * Answers whether a run of ports is held by testing each port singly, so two adjoining ranges can
 * together cover one two-byte access.
 */
#include "card/port_grant.h"

#include <algorithm>

namespace sorvenna {

bool PortGrant::Covers(std::uint16_t port, int width) const {
  for (long p = port; p < long{port} + width; ++p) {
    if (!CoversOne(p)) return false;
  }
  return width > 0;
}

bool PortGrant::CoversOne(long port) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [port](const PortRange& range) {
    return port >= range.first && port < long{range.first} + range.count;
  });
}

}  // namespace sorvenna
