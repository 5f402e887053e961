/*
 * Moves the recorder's settings between RecorderSettings and the registry key. Load opens the key
 * and lets each value of the expected kind replace its default. Each Store method writes one group
 * of values and ends with a flush, so a change to the link, for example, leaves the constants
 * untouched. They all share the one store and its open key.
 */
#include <exception>

#include "recorder/recorder_settings.h"
#include "settings/registry_store.h"

namespace qv {

namespace {
// The kind is asked before the value is read, so a value of another kind gives an empty result and
// the test in Load skips the assignment.
std::optional<int32_t> Integer(const RegistryStore& s, const char* name) {
  if (s.KindOf(name) != RegKind::Integer) return std::nullopt;
  return s.ReadInteger(name);
}
std::optional<std::string> String(const RegistryStore& s, const char* name) {
  if (s.KindOf(name) != RegKind::String) return std::nullopt;
  return s.ReadString(name);
}
}  // namespace

RecorderSettings RecorderSettingsStore::Load() {
  RecorderSettings r;
  store_.OpenKey(kRecorderRegistryKey);
  // Any number except 0 selects USB, while StoreLink writes only 0 or 1.
  if (auto v = Integer(store_, "LinkType")) r.linkKind = *v == 0 ? LinkKind::Serial : LinkKind::Usb;
  if (auto v = String(store_, "LinkName")) r.port.SetName(*v);
  if (auto v = String(store_, "LinkInfo")) r.port.SetSerial(*v);
  // A binary value of the wrong length decodes to nothing, which leaves the font as unset as if
  // none were stored.
  if (store_.KindOf("Font") == RegKind::Binary) r.font = FontRecord::Decode(store_.ReadBinary("Font"));
  if (auto v = Integer(store_, "Qstep")) r.stepCm = StepFromQstep(*v);
  if (auto v = Integer(store_, "WinWidth")) r.windowWidthCm = *v;
  if (auto v = Integer(store_, "MMCorr")) r.correctionOn = *v != 0;
  if (auto v = Integer(store_, "MMStep")) r.markDistanceCm = *v;
  if (auto v = Integer(store_, "X")) r.x = *v;
  if (auto v = Integer(store_, "Y")) r.y = *v;
  if (auto v = Integer(store_, "W")) r.w = *v;
  if (auto v = Integer(store_, "H")) r.h = *v;
  if (auto v = String(store_, "SaveDir")) r.saveDir = *v;
  return r;
}

void RecorderSettingsStore::StoreConstants(const RecorderSettings& s) {
  // After Load the key is already open; this covers a store that is called first.
  if (!store_.IsOpen()) store_.OpenKey(kRecorderRegistryKey);
  // The step goes out as a whole number of 0.0001 cm, so 1.0 cm is written as 10000. Distance and
  // width are rounded to whole centimetres, so a fraction does not survive a reload.
  store_.WriteInteger("Qstep", QstepFromStep(s.stepCm));
  store_.WriteInteger("MMStep", StoredCm(s.markDistanceCm));
  store_.WriteInteger("WinWidth", StoredCm(s.windowWidthCm));
  store_.WriteInteger("MMCorr", s.correctionOn ? 1 : 0);
  store_.Flush();
}

void RecorderSettingsStore::StoreLink(const RecorderSettings& s) {
  if (!store_.IsOpen()) store_.OpenKey(kRecorderRegistryKey);
  store_.WriteInteger("LinkType", s.linkKind == LinkKind::Serial ? 0 : 1);
  store_.WriteString("LinkName", s.port.Name());
  store_.WriteString("LinkInfo", s.port.Serial());
  store_.Flush();
}

void RecorderSettingsStore::StoreFont(const FontRecord& font) {
  if (!store_.IsOpen()) store_.OpenKey(kRecorderRegistryKey);
  const auto bytes = font.Encode();
  store_.WriteBinary("Font", bytes);
  store_.Flush();
}

void RecorderSettingsStore::StorePlacement(const RecorderSettings& s) {
  if (!store_.IsOpen()) store_.OpenKey(kRecorderRegistryKey);
  store_.WriteInteger("X", s.x);
  store_.WriteInteger("Y", s.y);
  store_.WriteInteger("W", s.w);
  store_.WriteInteger("H", s.h);
  store_.Flush();
}

}  // namespace qv
