// The FM voice bank the sound set-up reads.
#pragma once

#include <cstdint>
#include <vector>

namespace forge::music {

constexpr int kBankRecords = 1186;
constexpr int kRecordBytes = 11;

std::vector<uint8_t> voice_bank();  // kBankRecords * kRecordBytes bytes

}  // namespace forge::music
