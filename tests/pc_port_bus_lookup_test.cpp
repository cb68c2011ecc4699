// The port bus keeps a table of each port's range; these runs switch between
// ranges and drop them, so a table entry left behind by a range that is gone
// or has moved would show as a wrong device or a missing 0xFF.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "pc/port_bus.h"

namespace {

// Each device answers reads with its own tag and records its writes.
struct Device {
  uint8_t tag;
  std::vector<uint8_t> written;
};

std::unique_ptr<pc::PortRange> attach(pc::PortBus& bus, uint16_t first, uint16_t count, Device& d) {
  return std::make_unique<pc::PortRange>(
      bus, first, count,
      pc::PortHandler{[&d](uint16_t) { return d.tag; }, [&d](uint16_t, uint8_t v) { d.written.push_back(v); }});
}

TEST(PortBusLookup, ReadsFollowTheRangesAsTheyComeAndGo) {
  pc::PortBus bus;
  Device a{0xA1, {}}, b{0xB2, {}}, c{0xC3, {}};
  std::unique_ptr<pc::PortRange> ranges[3] = {attach(bus, 0x20, 2, a), attach(bus, 0x220, 16, b),
                                              attach(bus, 0x00, 16, c)};
  struct Step {
    std::optional<int> drop;  // the range to remove before the read
    uint16_t port;
    uint8_t expected;
  };
  const Step steps[] = {
      {{}, 0x21, 0xA1},  {{}, 0x21, 0xA1},   // the same range twice
      {{}, 0x22F, 0xB2}, {{}, 0x22, 0xFF},   // the last port of b; just past a
      {{}, 0x03, 0xC3},  {{}, 0x20, 0xA1},   // back and forth
      {{}, 0x10, 0xFF},  {{}, 0x0F, 0xC3},   // just past c, then its last port
      {{}, 0x220, 0xB2}, {0, 0x220, 0xB2},   // a goes: b now sits where a was
      {{}, 0x21, 0xFF},  {{}, 0x00, 0xC3},   //
      {1, 0x00, 0xC3},   {{}, 0x225, 0xFF},  // b goes after c was found last
      {2, 0x00, 0xFF},                       // nothing left
  };
  for (const Step& s : steps) {
    if (s.drop) ranges[*s.drop].reset();
    EXPECT_EQ(bus.read(s.port), s.expected) << std::hex << "port 0x" << s.port;
  }
}

TEST(PortBusLookup, WritesReachTheDeviceAfterAnotherWasDropped) {
  pc::PortBus bus;
  Device a{0xA1, {}}, b{0xB2, {}};
  auto ra = attach(bus, 0x40, 4, a);
  auto rb = attach(bus, 0x60, 1, b);
  bus.write(0x41, 1);
  bus.write(0x60, 2);
  ra.reset();
  bus.write(0x41, 3);  // nobody there now
  bus.write(0x60, 4);
  auto ra2 = attach(bus, 0x40, 4, a);  // back, behind b this time
  bus.write(0x43, 5);
  EXPECT_EQ(a.written, (std::vector<uint8_t>{1, 5}));
  EXPECT_EQ(b.written, (std::vector<uint8_t>{2, 4}));
}

}  // namespace
