// The USB link against the project's test D2XX library: listing, opening by
// serial number or description, the configuration rules, closing with one
// retry, the pass-through calls, and bytes to the instrument simulator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "instrument/protocol_constants.h"
#include "link/link_options.h"
#include "link/usb_link.h"
#include "sim/instrument_sim.h"
#include "support/instrument_test_client.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  // The old value is copied before setenv, which may make the pointer from getenv invalid. Only
  // the pointer to the name is kept, so the name must outlive the object; a string literal or
  // constant does.
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Objects for the same variable can be nested: a test's own device list hides the fixture's, and
  // the fixture's is back when the inner object goes.
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty means the variable was not set at all, which is different from being set to an empty
  // text.
  std::optional<std::string> old_;
};

// The test library's own controls.
class TestD2xx {
 public:
  // Loading the same file again gives the image that is already in the process, so these controls
  // act on the same log and adapters that the links under test use.
  TestD2xx() {
    lib_ = dlopen(QUORVEL_TEST_D2XX_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    log_ = reinterpret_cast<const char* (*)()>(dlsym(lib_, "QvTestD2xxLog"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(lib_, "QvTestD2xxReset"));
    failCloses_ = reinterpret_cast<void (*)(int)>(dlsym(lib_, "QvTestD2xxFailCloses"));
    openCount_ = reinterpret_cast<int (*)()>(dlsym(lib_, "QvTestD2xxOpenCount"));
    closeAll_ = reinterpret_cast<void (*)()>(dlsym(lib_, "QvTestD2xxCloseAll"));
  }
  ~TestD2xx() {
    if (lib_) dlclose(lib_);
  }
  // The methods below call the function pointers without checking them, so this has to be true
  // before any of them is used.
  bool ok() const { return lib_ && log_ && reset_ && failCloses_ && openCount_ && closeAll_; }
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::stringstream ss(log_());
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    return lines;
  }
  // The calls whose line starts with the function name.
  std::vector<std::string> Calls(const std::string& function) const {
    std::vector<std::string> out;
    for (const auto& l : Calls()) {
      // The name must be the whole line or be followed by a space, so "FT_Purge" finds "FT_Purge
      // 1" but no function whose name merely begins that way.
      if (l == function || l.rfind(function + " ", 0) == 0) out.push_back(l);
    }
    return out;
  }
  // Tests call this after Open so that the log holds only the calls that follow. An open adapter
  // stays open and usable.
  void Reset() { reset_(); }
  void FailCloses(int n) { failCloses_(n); }
  int OpenCount() const { return openCount_(); }
  void CloseAll() { closeAll_(); }

 private:
  void* lib_ = nullptr;
  const char* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
  void (*failCloses_)(int) = nullptr;
  int (*openCount_)() = nullptr;
  void (*closeAll_)() = nullptr;
};

// The first option, the extra port pattern, stays empty because it concerns serial ports only.
LinkOptions WithTestLibrary() { return LinkOptions{{}, QUORVEL_TEST_D2XX_PATH}; }

class UsbLinkTest : public ::testing::Test {
 protected:
  // The library's state outlasts a single test in the same process. An adapter left open earlier
  // would refuse to open again, so the log and the open devices are cleared each time.
  void SetUp() override {
    ASSERT_TRUE(d2xx.ok()) << dlerror();
    d2xx.Reset();
    d2xx.CloseAll();
  }
  TestD2xx d2xx;
  // Each adapter is written as serial, bar, description, with semicolons between adapters.
  EnvVar devices{"QUORVEL_D2XX_DEVICES", "TSLY0001|Adapter A;DEPC0002|Adapter B"};
};

// A link without its library can still be created and used: calls that need the device return
// false, the listing is empty, and Close does nothing harmful.
TEST(UsbLinkWithoutLibrary, FailsQuietlyAndListsNothing) {
  for (const char* name : {"/no/such/dir/libftd2xx.so", "libc.so.6"}) {
    // libc loads, but has none of the functions: the library counts as not loaded.
    CUsbLink link(LinkOptions{{}, name});
    EXPECT_FALSE(link.Loaded()) << name;
    EXPECT_TRUE(link.EnumPorts().empty());
    EXPECT_FALSE(link.Open(PortEntry("Adapter", "TSLY0001")));
    EXPECT_EQ(link.OpenedPort(), nullptr);
    EXPECT_FALSE(link.Configure(38400, 0, 8, 0, 0));
    EXPECT_FALSE(link.SetReadTimeout(1000));
    EXPECT_FALSE(link.Purge(kPurgeBoth));
    uint8_t b = 0;
    EXPECT_FALSE(link.ReadByte(&b));
    EXPECT_FALSE(link.WriteByte(b));
    EXPECT_FALSE(link.ClearErrors(nullptr, nullptr));
    EXPECT_TRUE(link.SetControlLines(true)) << "does nothing, as for every USB link";
    link.Close();
    EXPECT_EQ(link.Kind(), LinkKind::Usb);
  }
}

TEST(UsbLinkFactory, KindPicksTheLinkAndTheEnvironmentNamesTheLibrary) {
  // CreateLink is called below without options, so the library name has to come from this
  // variable.
  EnvVar lib(kD2xxLibraryEnv, QUORVEL_TEST_D2XX_PATH);
  auto usb = CreateLink(LinkKind::Usb);
  ASSERT_NE(usb, nullptr);
  EXPECT_EQ(usb->Kind(), LinkKind::Usb);
  EXPECT_TRUE(static_cast<CUsbLink*>(usb.get())->Loaded());
  // Numbers that are not the USB kind, even ones outside the enumeration, give a serial link and
  // never a null pointer.
  for (int kind : {0, 2, -1})
    EXPECT_EQ(CreateLink(static_cast<LinkKind>(kind))->Kind(), LinkKind::Serial) << kind;
  // The variable set at the top is still in force here, so this shows which of the two goes first.
  EXPECT_EQ(D2xxLibraryName(LinkOptions{{}, "/opt/x.so"}), "/opt/x.so") << "a setting wins";
}

TEST_F(UsbLinkTest, ListsSerialsAndDescriptionsWithTheRightFlags) {
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Loaded());
  const auto list = link.EnumPorts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name(), "Adapter A");
  EXPECT_EQ(list[0].Serial(), "TSLY0001");
  EXPECT_EQ(list[1].Name(), "Adapter B");
  EXPECT_EQ(list[1].Serial(), "DEPC0002");
  // Serials and descriptions come from two separate calls and are joined by position, so entry 0
  // takes the first of each.
  EXPECT_EQ(d2xx.Calls("FT_ListDevices"),
            (std::vector<std::string>{"FT_ListDevices 536870913", "FT_ListDevices 536870914"}));
}

TEST_F(UsbLinkTest, SixteenAdaptersAreListedAsFifteen) {
  std::string many;
  for (int i = 1; i <= 16; ++i) many += "SER" + std::to_string(i) + "|Adapter " + std::to_string(i) + ";";
  EnvVar sixteen("QUORVEL_D2XX_DEVICES", many);
  CUsbLink link(WithTestLibrary());
  const auto list = link.EnumPorts();
  // The listing holds at most fifteen adapters: SER16 is dropped, and the others keep their order.
  ASSERT_EQ(list.size(), 15u);
  EXPECT_EQ(list[14].Serial(), "SER15");
  EXPECT_EQ(list[14].Name(), "Adapter 15");
}

TEST_F(UsbLinkTest, NoAdapterGivesTheEmptyListAfterOneCall) {
  EnvVar none("QUORVEL_D2XX_DEVICES", "");
  CUsbLink link(WithTestLibrary());
  EXPECT_TRUE(link.EnumPorts().empty());
  // When the first call finds no adapter, the second one, made in the listing test above, is left
  // out.
  EXPECT_EQ(d2xx.Calls("FT_ListDevices").size(), 1u);
}

TEST_F(UsbLinkTest, OpensBySerialNumberThenByDescription) {
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
  EXPECT_EQ(d2xx.Calls("FT_W32_CreateFile"), (std::vector<std::string>{"FT_W32_CreateFile TSLY0001 129"}));
  ASSERT_NE(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.OpenedPort()->Serial(), "TSLY0001");
  EXPECT_NE(link.Handle(), nullptr);

  CUsbLink other(WithTestLibrary());
  EXPECT_FALSE(other.Open(PortEntry("Adapter A", "TSLY0001"))) << "an open adapter is not shared";

  d2xx.Reset();
  CUsbLink byDescription(WithTestLibrary());
  // Only the entry's serial text is used for opening. "Adapter B" is first tried as a serial
  // number, which fails, and then as a description, which succeeds; the name "whatever" plays no
  // part.
  ASSERT_TRUE(byDescription.Open(PortEntry("whatever", "Adapter B")));
  EXPECT_EQ(d2xx.Calls("FT_W32_CreateFile"),
            (std::vector<std::string>{"FT_W32_CreateFile Adapter B 129", "FT_W32_CreateFile Adapter B 130"}));

  d2xx.Reset();
  // Open gives up the current device before it tries the new one. When both tries fail, the link
  // is left closed and does not go back to Adapter B.
  EXPECT_FALSE(byDescription.Open(PortEntry("x", "NOSUCH")));
  EXPECT_EQ(d2xx.Calls("FT_W32_CloseHandle").size(), 1u) << "Open closes the open device first";
  EXPECT_EQ(d2xx.Calls("FT_W32_CreateFile").size(), 2u);
  EXPECT_EQ(byDescription.OpenedPort(), nullptr);
  EXPECT_EQ(byDescription.Handle(), nullptr);
}

TEST_F(UsbLinkTest, ConfigureSetsLatencyAndTransferSizeOnlyWithinTheirRules) {
  struct Case {
    uint32_t transfer, latency;
    std::vector<std::string> latencyCalls, usbCalls;
  };
  // Latency is sent only from 1 to 255, so 0, 256 and 300 make no call. A transfer size of 0 makes
  // no call either; one below 64, such as 10 or 63, is replaced by 4096, while 64 goes through as
  // it is. The two rules do not affect each other.
  const Case cases[] = {
      {0, 0, {}, {}},
      {10, 300, {}, {"FT_SetUSBParameters 4096 0"}},
      {64, 255, {"FT_SetLatencyTimer 255"}, {"FT_SetUSBParameters 64 0"}},
      {63, 1, {"FT_SetLatencyTimer 1"}, {"FT_SetUSBParameters 4096 0"}},
      {0, 256, {}, {}},
  };
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
  for (const auto& c : cases) {
    // Clears the log so that each row is compared with its own calls only; the device stays open.
    d2xx.Reset();
    ASSERT_TRUE(link.Configure(38400, 0, 8, c.transfer, c.latency));
    EXPECT_EQ(d2xx.Calls("FT_SetLatencyTimer"), c.latencyCalls) << c.transfer << "/" << c.latency;
    EXPECT_EQ(d2xx.Calls("FT_SetUSBParameters"), c.usbCalls) << c.transfer << "/" << c.latency;
    EXPECT_EQ(d2xx.Calls("FT_SetBaudRate"), (std::vector<std::string>{"FT_SetBaudRate 38400"}));
    // The order changes on the way: the 8 data bits are the third argument of Configure but come
    // first in the library's call.
    EXPECT_EQ(d2xx.Calls("FT_SetDataCharacteristics"), (std::vector<std::string>{"FT_SetDataCharacteristics 8 0 0"}));
    EXPECT_EQ(d2xx.Calls("FT_SetFlowControl"), (std::vector<std::string>{"FT_SetFlowControl 0 0 0"}));
  }
  EXPECT_EQ(link.LastStatus(), d2xx::FT_OK);
  link.Close();
  EXPECT_FALSE(link.Configure(38400, 0, 8, 0, 0)) << "no device open";
}

TEST_F(UsbLinkTest, CloseTriesOnceMoreAfterAFailure) {
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
  d2xx.Reset();
  // The first close fails and the retry works, so the log shows two calls and no adapter is left
  // open.
  d2xx.FailCloses(1);
  link.Close();
  EXPECT_EQ(d2xx.Calls("FT_W32_CloseHandle").size(), 2u);
  EXPECT_EQ(d2xx.OpenCount(), 0);
  EXPECT_EQ(link.OpenedPort(), nullptr);
  link.Close();
  EXPECT_EQ(d2xx.Calls("FT_W32_CloseHandle").size(), 2u) << "a closed link closes nothing";

  ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
  d2xx.Reset();
  // More failures than the link has tries, so both go wrong. The link still forgets its handle,
  // and a new Open is not held up by the old one.
  d2xx.FailCloses(5);
  link.Close();
  EXPECT_EQ(d2xx.Calls("FT_W32_CloseHandle").size(), 2u) << "only one retry";
  EXPECT_EQ(link.Handle(), nullptr) << "the link holds no handle after the second failure";
  d2xx.Reset();
}

TEST_F(UsbLinkTest, PassThroughCalls) {
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
  d2xx.Reset();
  ASSERT_TRUE(link.SetReadTimeout(1000));
  ASSERT_TRUE(link.Purge(kPurgeRx));
  ASSERT_TRUE(link.Purge(kPurgeTx));
  ASSERT_TRUE(link.Purge(kPurgeBoth));
  int event = 0;
  ASSERT_TRUE(link.SetRxEvent(&event, true));
  ASSERT_TRUE(link.SetRxEvent(&event, false));
  uint32_t errors = 1;
  ComStat st;
  // Starts at a value the library would not report, so the 0 below shows that ClearErrors filled
  // the structure in.
  st.inQueue = 99;
  ASSERT_TRUE(link.ClearErrors(&errors, &st));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(st.inQueue, 0u);
  // The whole log is compared, so an extra call or another order fails too. Purging both sides is
  // one call with 3, the sum of 1 for receive and 2 for transmit.
  EXPECT_EQ(d2xx.Calls(), (std::vector<std::string>{
                              "FT_SetTimeouts 1000 0", "FT_Purge 1", "FT_Purge 2", "FT_Purge 3",
                              "FT_SetEventNotification 1", "FT_SetEventNotification 0", "FT_W32_ClearCommError"}));
  link.Close();
  EXPECT_FALSE(link.SetReadTimeout(1000)) << "closed";
}

TEST_F(UsbLinkTest, DeviceFileListsTheAdapters) {
  test::TempDir dir;
  const std::string file = dir.file("devices.txt");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the library reads it.
  std::ofstream(file) << "# bench adapters\nTSLY0100|Bench one\nTSLY0101|Bench two\n";
  // A value that begins with @ names a file with one adapter per line, where lines starting with #
  // are skipped.
  EnvVar fromFile("QUORVEL_D2XX_DEVICES", "@" + file);
  CUsbLink link(WithTestLibrary());
  const auto list = link.EnumPorts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Serial(), "TSLY0101");
  EXPECT_EQ(list[1].Name(), "Bench two");
}

class UsbLinkSimIntegration : public UsbLinkTest {};

TEST_F(UsbLinkSimIntegration, BytesReachTheInstrumentSimulator) {
  // Both clients below use this pacer, so it is declared outside the inner block.
  RealPacer pacer;
  {
    CUsbLink link(WithTestLibrary());
    ASSERT_TRUE(link.Open(PortEntry("Adapter A", "TSLY0001")));
    test::InstrumentTestClient client(link, pacer);
    uint8_t b = 0;
    ASSERT_TRUE(link.SetReadTimeout(200));
    ASSERT_TRUE(link.WriteByte(kCmdWakeUp));
    EXPECT_FALSE(link.ReadByte(&b)) << "the adapter comes up at 9600 baud: noise to the instrument";
    // The same link got no answer a moment ago; after Setup the instrument replies to commands.
    ASSERT_TRUE(client.Setup());
    std::vector<uint8_t> chars;
    ASSERT_TRUE(client.ReadRecord(kCmdReadChars, 16, &chars)) << client.error();
    const auto sample = sim::SampleImage();
    EXPECT_TRUE(std::equal(chars.begin(), chars.end(), sample.chars.begin()));
  }

  // An instrument from a data file.
  test::TempDir dir;
  sim::InstrumentImage img = sim::SampleImage(3, 4);
  img.chars[0] = 0x2A;  // another instrument number
  std::string error;
  ASSERT_TRUE(sim::SaveB3d(dir.file("inst.b3d"), img, &error)) << error;
  // Set before the link below is created and opened, so that the simulator behind it starts from
  // the saved file.
  EnvVar file("QUORVEL_D2XX_SIM_FILE", dir.file("inst.b3d"));
  CUsbLink link(WithTestLibrary());
  ASSERT_TRUE(link.Open(PortEntry("Adapter B", "DEPC0002")));
  test::InstrumentTestClient client(link, pacer);
  ASSERT_TRUE(client.Setup());
  std::vector<uint8_t> chars;
  ASSERT_TRUE(client.ReadRecord(kCmdReadChars, 16, &chars)) << client.error();
  // The changed number comes back, which shows that the answer is from the file and not from the
  // built-in sample.
  EXPECT_EQ(chars[0], 0x2A);
  ASSERT_TRUE(client.SelectPage(1));
  std::vector<uint8_t> page;
  ASSERT_TRUE(client.ReadNextPage(&page)) << client.error();
  // Pages are 256 bytes long and counted from 0, so page 1 starts at offset 256 of the memory
  // image.
  EXPECT_TRUE(std::equal(page.begin(), page.end(), img.memory.begin() + 256));
}

}  // namespace
}  // namespace qv
