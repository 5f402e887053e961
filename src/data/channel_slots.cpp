// Which raw channel slots exist for each model, with their names, conversion
// kinds and sample sizes.
#include "data/channel_splitting.h"

namespace qv {

namespace {

TPriborChanel Make(const char* name, const char* second, int32_t kind, int16_t size) {
  return TPriborChanel(name, second, kind, size);
}

// Both conditions must hold: format 4 with firmware build 2 gives the split collar locator, while
// format 4 with build 1, or format 3 with any build, gives the single one.
bool ThirdModelCollarSplit(int formatVersion, int firmwareBuild) {
  return formatVersion > 3 && firmwareBuild > 1;
}

}  // namespace

RawChannelSet MakeFirstModelSlots() {
  RawChannelSet set;
  set.slots[kSlotManometer] = Make("Манометр", "Температура манометра", kConvManometer, 4);
  return set;
}

RawChannelSet MakeSecondModelSlots() {
  RawChannelSet set;
  set.slots[kSlotManometer] = Make("Манометр", "Температура манометра", kConvManometer, 4);
  set.slots[kSlotFastThermometer] = Make("Малоинерционный термометр", "", kConvFastThermometer, 2);
  set.slots[kSlotGK] = Make("ГК", "", kConvOther, 2);
  set.slots[kSlotFlowmeter] = Make("Расходомер", "", kConvFlowmeter, 1);
  // The empty second name matters beyond display: SlotCatalogNumber reads it as an unsplit locator
  // and gives 5.
  set.slots[kSlotCollarLocator] = Make("Локатор муфт", "", kConvCollarLocator, 1);
  return set;
}

RawChannelSet MakeThirdModelSlots(int formatVersion, int firmwareBuild, uint16_t channels) {
  RawChannelSet set;
  // Bit 12 of the channel set marks a noise-meter tool.
  const bool noiseTool = (channels & 0x1000) != 0;
  set.slots[kSlotManometer] = Make("Манометр", "Температура манометра", kConvManometer, 4);
  set.slots[kSlotFastThermometer] = Make("Малоинерционный термометр", "", kConvFastThermometer, 2);
  set.slots[kSlotSupplyVoltage] = Make("Напряжение питания", "", kConvSupplyVoltage, 1);
  // The three slots above are common to both kinds of tool. A noise tool leaves here with four
  // slots filled and the others as constructed, and the format version and firmware build play no
  // part.
  if (noiseTool) {
    set.slots[kSlotNoiseMeter] = Make("Шумомер F31.5", "Шумомер СК", kConvOther, 14);
    return set;
  }
  set.slots[kSlotGK] = Make("ГК", "", kConvOther, 2);
  set.slots[kSlotFlowmeter] = Make("Расходомер", "", kConvFlowmeter, 1);
  if (ThirdModelCollarSplit(formatVersion, firmwareBuild)) {
    // The sample takes 2 bytes in both branches, so size cannot tell the layouts apart; kind and
    // names do. Format 4 selects kConvCollarMaxMin, format 5 and above kConvCollarMaxMinCoded.
    set.slots[kSlotCollarLocator] = Make("Локатор муфт - Максимум", "Локатор муфт - Минимум",
                                         formatVersion < 5 ? kConvCollarMaxMin : kConvCollarMaxMinCoded, 2);
  } else {
    set.slots[kSlotCollarLocator] = Make("Локатор муфт", "", kConvCollarLocator, 2);
  }
  set.slots[kSlotResistivity] = Make("Резистивиметр", "", kConvResistivity, 2);
  set.slots[kSlotMoisture] = Make("Влагомер", "", kConvMoisture, 2);
  set.slots[kSlotSTI] = Make("СТИ", "", kConvSTI, 2);
  return set;
}

int SlotCatalogNumber(int slot, const TPriborChanel& channel) {
  switch (slot) {
    case kSlotManometer: return 0;
    case kSlotFastThermometer: return 2;
    case kSlotGK: return 3;
    case kSlotFlowmeter: return 4;
    // The slot index alone is not enough here, so the channel must already carry its names when
    // this is called.
    case kSlotCollarLocator: return channel.secondName.empty() ? 5 : 23;
    case kSlotResistivity: return 6;
    case kSlotMoisture: return 7;
    case kSlotSupplyVoltage: return 8;
    case kSlotNoiseMeter: return 16;
    case kSlotSTI: return 9;
    // No record has a negative number, so -1 must not be used as an index.
    default: return -1;
  }
}

}  // namespace qv
