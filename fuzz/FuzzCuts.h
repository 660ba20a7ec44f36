// The cut of a fuzz input's text into traffic-log records: the input begins with one octet whose
// low two bits give the number of cuts (0 to 3), then two octets (little-endian) for each cut's
// offset, taken modulo the text's length plus one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillot2::fuzz {

// Takes the cut header off In; gives the offsets for a text of TextSize octets via Cuts once
// that size is known (call CutsFor).
struct TCutHeader {
  std::vector<std::uint16_t> Raw;

  explicit TCutHeader(std::string_view& In) {
    if (In.empty())
      return;
    const std::size_t N = static_cast<unsigned char>(In[0]) & 3u;
    In.remove_prefix(1);
    for (std::size_t I = 0; I < N && In.size() >= 2; ++I) {
      Raw.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(In[0]) |
                                               (static_cast<unsigned char>(In[1]) << 8)));
      In.remove_prefix(2);
    }
  }

  std::vector<std::size_t> CutsFor(std::size_t TextSize) const {
    std::vector<std::size_t> Cuts;
    for (std::uint16_t R : Raw)
      Cuts.push_back(R % (TextSize + 1));
    std::sort(Cuts.begin(), Cuts.end());
    return Cuts;
  }
};

}  // namespace quillot2::fuzz
