// The USB link on Windows: the D2XX library found by its name "FTD2XX.DLL"
// (our test D2XX library, copied beside this program under that name), never
// from the current folder, and the instrument read through it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "link/link_options.h"
#include "link/usb_link.h"
#include "sim/instrument_sim.h"
#include "support/instrument_rig.h"
#include "support/scripted_services.h"
#include "windows/recorded_instrument.h"
#include "windows/win32_test_util.h"

namespace qv {
namespace {

using test::WideOf;

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring ModulePath(HMODULE m) {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(m, path, static_cast<DWORD>(std::size(path)));
  return std::wstring(path, n);
}

// Sets an environment variable (for us and for the DLL, which share the C
// runtime's environment) for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    _putenv_s(name, value.c_str());
  }
  ~EnvVar() { _putenv_s(name_, old_.c_str()); }

 private:
  const char* name_;
  std::string old_;
};

// The controls of the test library loaded beside the program (the same
// module the link loads, so the same devices and call log).
class TestD2xx {
 public:
  TestD2xx() : lib_(LoadLibraryW((ProgramFolder() + L"\\FTD2XX.DLL").c_str())) {
    if (!lib_) return;
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(lib_, "QvTestD2xxLog")));
    reset_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(lib_, "QvTestD2xxReset")));
    failCloses_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(lib_, "QvTestD2xxFailCloses")));
    closeAll_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(lib_, "QvTestD2xxCloseAll")));
  }
  ~TestD2xx() {
    if (lib_) FreeLibrary(lib_);
  }
  bool ok() const { return lib_ && log_ && reset_ && failCloses_ && closeAll_; }
  HMODULE module() const { return lib_; }
  std::vector<std::string> Calls(const std::string& function) const {
    std::vector<std::string> out;
    std::stringstream ss(log_());
    for (std::string l; std::getline(ss, l);)
      if (l == function || l.rfind(function + " ", 0) == 0) out.push_back(l);
    return out;
  }
  void Reset() {
    reset_();
    closeAll_();
  }
  void FailCloses(int n) { failCloses_(n); }

 private:
  HMODULE lib_;
  const char* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
  void (*failCloses_)(int) = nullptr;
  void (*closeAll_)() = nullptr;
};

class Win32UsbLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d2xx.ok()) << "FTD2XX.DLL beside the program: " << GetLastError();
    d2xx.Reset();
  }
  EnvVar noOverride{kD2xxLibraryEnv, ""};
  EnvVar devices{"QUORVEL_D2XX_DEVICES", "TSLY0001|Adapter A;DEPC0002|Adapter B"};
  TestD2xx d2xx;
};

TEST_F(Win32UsbLink, TheLibraryIsFoundByItsNameBesideTheProgram) {
  auto link = CreateLink(LinkKind::Usb);
  auto* usb = static_cast<CUsbLink*>(link.get());
  EXPECT_EQ(usb->LibraryName(), "FTD2XX.DLL");
  ASSERT_TRUE(usb->Loaded());
  EXPECT_EQ(GetModuleHandleW(L"FTD2XX.DLL"), d2xx.module()) << test::Utf8Of(ModulePath(GetModuleHandleW(L"FTD2XX.DLL")));

  const PortList list = link->EnumPorts();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name(), "Adapter A");
  EXPECT_EQ(list[1].Serial(), "DEPC0002");
  ASSERT_TRUE(link->Open(PortEntry("Adapter B", "DEPC0002")));
  EXPECT_TRUE(link->Configure(38400, 0, 8, 0, 0));
  EXPECT_EQ(d2xx.Calls("FT_SetBaudRate"), (std::vector<std::string>{"FT_SetBaudRate 38400"}));

  // The second close attempt comes after an alertable pause of 250 ms.
  d2xx.FailCloses(1);
  const auto t0 = std::chrono::steady_clock::now();
  link->Close();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(d2xx.Calls("FT_W32_CloseHandle").size(), 2u);
  EXPECT_GE(ms, 240);
  EXPECT_EQ(link->OpenedPort(), nullptr);
}

TEST_F(Win32UsbLink, ADllOfThatNameInTheCurrentFolderIsNotRun) {
  test::TempDir dir;
  const std::wstring folder = WideOf(dir.path().string());
  const std::wstring planted = folder + L"\\QVPLANTED.DLL";
  ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\FTD2XX.DLL").c_str(), planted.c_str(), FALSE));
  wchar_t before[MAX_PATH * 4];
  GetCurrentDirectoryW(static_cast<DWORD>(std::size(before)), before);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

  // The ordinary search would take it from the current folder...
  HMODULE plain = LoadLibraryW(L"QVPLANTED.DLL");
  EXPECT_NE(plain, nullptr) << "the current folder is on the ordinary search path";
  if (plain) FreeLibrary(plain);
  // ...the link does not.
  {
    CUsbLink link(LinkOptions{{}, "QVPLANTED.DLL"});
    EXPECT_FALSE(link.Loaded());
    EXPECT_TRUE(link.EnumPorts().empty());
  }
  // Named by its path (a setting), the same file is loaded.
  {
    CUsbLink link(LinkOptions{{}, test::Utf8Of(planted)});
    EXPECT_TRUE(link.Loaded());
    CUsbLink relative(LinkOptions{{}, ".\\QVPLANTED.DLL"});
    EXPECT_TRUE(relative.Loaded()) << "a relative path is a path too";
  }
  SetCurrentDirectoryW(before);
}

TEST_F(Win32UsbLink, WithoutTheLibraryEveryOperationFailsQuietly) {
  // kernel32.dll loads but has none of the functions.
  for (const char* name : {"kernel32.dll", "C:\\нет\\FTD2XX.DLL", "NOSUCHD2XX.DLL"}) {
    SCOPED_TRACE(name);
    auto link = CreateLink(LinkKind::Usb, LinkOptions{{}, name});
    EXPECT_FALSE(static_cast<CUsbLink*>(link.get())->Loaded());
    EXPECT_TRUE(link->EnumPorts().empty());
    SetLastError(0);
    EXPECT_FALSE(link->Open(PortEntry("Adapter A", "TSLY0001")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
    EXPECT_FALSE(link->Configure(38400, 0, 8, 0, 0));
    EXPECT_FALSE(link->SetReadTimeout(1000));
    uint8_t b = 0;
    EXPECT_FALSE(link->ReadByte(&b));
    link->Close();
  }
  EXPECT_EQ(GetModuleHandleW(L"NOSUCHD2XX.DLL"), nullptr);
}

class Win32UsbLinkIntegration : public Win32UsbLink {};

TEST_F(Win32UsbLinkIntegration, TheWorkstationReadsTheInstrumentThroughTheDll) {
  // An instrument with 16 KiB of records behind adapter B.
  test::TempDir dir;
  const sim::InstrumentImage img = test::RecordedInstrument(64);
  std::string error;
  ASSERT_TRUE(sim::SaveB3d(dir.file("inst.b3d"), img, &error)) << error;
  EnvVar file("QUORVEL_D2XX_SIM_FILE", dir.file("inst.b3d"));
  EnvVar fast("QUORVEL_D2XX_SIM_PACE", "0");

  test::InstrumentRig rig("Adapter B", "DEPC0002");
  ASSERT_EQ(rig.ops->InitLink(), InitLinkResult::Identified) << rig.Messages();
  ASSERT_NE(rig.ctx.link, nullptr);
  EXPECT_EQ(rig.ctx.link->Kind(), LinkKind::Usb);
  EXPECT_EQ(rig.data.CharVersion, 5);

  rig.ops->ReadDataAction();
  EXPECT_EQ(rig.FinishAll(), (std::vector<int>{0, 0})) << rig.Messages();
  const std::vector<uint8_t> got = rig.Image();
  ASSERT_GE(got.size(), img.memory.size());
  EXPECT_TRUE(std::equal(img.memory.begin(), img.memory.end(), got.begin())) << "the memory byte for byte";
  EXPECT_TRUE(std::equal(img.chars.begin(), img.chars.end(), rig.data.CharBuf.begin()));
  EXPECT_TRUE(rig.notifier.messages().empty()) << rig.Messages();
}

}  // namespace
}  // namespace qv
