/*
 * Checks how the devices of a simulated host are listed, summed up and looked up by id. Each test
 * fills a SimOutputHost through add, then sets its default uid or enumeration error to reach the
 * next case. Listing and resolving return either a value or an error text, while the routing
 * status carries the same enumeration failure inside itself as a reason. Ids take the form
 * pulse:<uid>, although the backend calls itself sim.
 */
#include <gtest/gtest.h>

#include "output/devices.h"
#include "platform/sim/sim_audio.h"

namespace {

using hushwave::Json;
using hushwave::output::list_devices;
using hushwave::output::ListedDevice;
using hushwave::output::resolve_device;
using hushwave::output::routing_status;
using hushwave::platform::audio::SampleFormat;
using hushwave::platform::audio::StreamConfig;
using hushwave::platform::sim::SimOutputHost;

// The handle comes from the list's size before the push, so the first device is h0, the next h1.
// ResolvingIds relies on this.
void add(SimOutputHost& host, std::optional<std::string> uid, std::optional<std::string> name) {
  auto handle = "h" + std::to_string(host.devices_list.size());
  host.devices_list.push_back({{handle, uid, name}, StreamConfig{48000, 2, SampleFormat::F32}});
}

// Flattens a device to one string, as in "Speakers (2)* pulse:b", where the star marks the
// default.
std::vector<std::string> names(const std::vector<ListedDevice>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.name + (d.is_default ? "*" : "") + " " + d.id);
  return out;
}

// Numbers are given before sorting: z, b and e become Speakers, Speakers (2) and Speakers (3), and
// b keeps its 2 when it moves to the front as default. Numbering is case-sensitive, so speakers
// stays bare, but sorting is not, or it would come last. A blank and a missing name share the
// label Output Device, and without a uid the id is built from that label before its number.
TEST(OutputDevices, LabelsNumberDuplicatesInEnumerationOrderThenSortDefaultFirst) {
  SimOutputHost host;
  add(host, "z", "Speakers");
  add(host, "a", "speakers");
  add(host, "b", "Speakers");
  add(host, "c", "   ");
  add(host, std::nullopt, std::nullopt);
  add(host, "d", "HDMI");
  add(host, "e", "Speakers");
  host.default_uid = "b";
  auto listed = list_devices(host);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(names(*listed), (std::vector<std::string>{
                                "Speakers (2)* pulse:b",
                                "HDMI pulse:d",
                                "Output Device pulse:c",
                                "Output Device (2) native-output:Output Device",
                                "Speakers pulse:z",
                                "speakers pulse:a",
                                "Speakers (3) pulse:e",
                            }));
  EXPECT_EQ(to_json((*listed)[0]), (Json{{"id", "pulse:b"}, {"name", "Speakers (2)"}, {"isDefault", true}}));
}

TEST(OutputDevices, RoutingStatusCases) {
  SimOutputHost none;
  EXPECT_EQ(to_json(routing_status(none)), (Json{{"backend", "sim"},
                                                 {"available", false},
                                                 {"defaultDeviceName", nullptr},
                                                 {"deviceCount", 0},
                                                 {"reason", "No native output devices were reported by the OS."}}));
  SimOutputHost one;
  add(one, "x", "Only");
  // Having a device is enough to be available; the default's name stays null until some device
  // matches the default uid.
  auto status = routing_status(one);
  EXPECT_TRUE(status.available);
  EXPECT_EQ(status.default_device_name, std::nullopt) << "one non-default device";
  EXPECT_EQ(status.reason, std::nullopt);
  one.default_uid = "x";
  EXPECT_EQ(routing_status(one).default_device_name, "Only");
  // The device is still in the host's list, yet the count must be 0 once enumeration fails.
  one.enumerate_error = "server gone";
  EXPECT_EQ(to_json(routing_status(one)), (Json{{"backend", "sim"},
                                                {"available", false},
                                                {"defaultDeviceName", nullptr},
                                                {"deviceCount", 0},
                                                {"reason", "Failed to enumerate native output devices: server gone"}}));
  EXPECT_EQ(list_devices(one).error(), "Failed to enumerate native output devices: server gone");
}

TEST(OutputDevices, ResolvingIds) {
  SimOutputHost host;
  add(host, "alsa_output.pci", "Speakers");
  struct Case {
    std::optional<std::string> id;
    std::string result;  // device handle, or the error text
  } cases[] = {
      {std::nullopt, "No default native output device is available."},
      {"pulse:alsa_output.pci", "h0"},
      {"PULSE:alsa_output.pci", "h0"},
      {"pulse:alsa_output", "The native output device 'pulse:alsa_output' is no longer available."},
      {"coreaudio:alsa_output.pci",
       "Invalid native output device id 'coreaudio:alsa_output.pci': the audio host "
       "'coreaudio' is not available"},
      {"alsa_output.pci", "Invalid native output device id 'alsa_output.pci': expected the form pulse:<device>"},
      {"pulse:", "The native output device 'pulse:' is no longer available."},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_device(host, c.id);
    // One expected column serves both outcomes, as the handle and the error are both strings.
    EXPECT_EQ(resolved ? resolved->handle : resolved.error(), c.result) << c.id.value_or("(none)");
  }
  host.default_uid = "alsa_output.pci";
  EXPECT_EQ(resolve_device(host, std::nullopt)->handle, "h0");
}

}  // namespace
