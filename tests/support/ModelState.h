// What choosing a model does to the shared state, as the window's model
// switch does it: the record's device and firmware, and the model's counts.
#pragma once

#include <cstdint>

#include "model/QEL_Declarations.h"

namespace qel::test {

// The model with the given device number, or nothing (and no change) for a
// number the catalogue does not know.
inline const DeviceModel* PutModel(SharedState& state, uint16_t deviceId) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
  if (!model) return nullptr;
  state.Record.DeviceId = model->DeviceId;
  state.Record.FirmwareRev = model->FirmwareRevision;
  state.ChannelCount = model->Channels;
  state.NetInCount = model->NetInputs;
  state.DigitalInputCount = model->DigitalInputs;
  state.OutputWordCount = model->Outputs;
  return model;
}

}  // namespace qel::test
