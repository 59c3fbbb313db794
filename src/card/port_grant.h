#pragma once

#include <cstdint>
#include <vector>

namespace sorvenna {

// A run of consecutive I/O ports.
struct PortRange {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  friend bool operator==(const PortRange&, const PortRange&) = default;
};

// The ports this process holds permission for. Touching any other port with
// a port instruction kills the process, so the real port backend asks this
// before every access.
class PortGrant {
 public:
  void Add(PortRange range) { ranges_.push_back(range); }
  void Clear() { ranges_.clear(); }
  bool Empty() const { return ranges_.empty(); }
  const std::vector<PortRange>& Ranges() const { return ranges_; }

  // Whether all of port .. port + width - 1 are held; a run past 0xFFFF is not.
  bool Covers(std::uint16_t port, int width) const;

 private:
  bool CoversOne(long port) const;

  std::vector<PortRange> ranges_;
};

}  // namespace sorvenna
