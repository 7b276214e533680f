/*
 * Drives the bit array through random changes, resizes, unions and differences, and compares every
 * query with a plain vector of bools. It also checks the out-of-range errors, the exact stored
 * form, and the refusal of damaged stored forms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "KDBRaised.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/tables/KDBBitsArray.h"

namespace {

// Every query of the array against a plain vector of bools.
void ExpectSameAs(const TKDBBitsArray& bits, const std::vector<bool>& model) {
  ASSERT_EQ(bits.BitCount(), static_cast<int32_t>(model.size()));
  std::vector<int32_t> setBits;
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(bits.GetBit(int32_t(i)), model[i]) << i;
    if (model[i]) setBits.push_back(int32_t(i));
  }
  ASSERT_EQ(bits.NonZeroBitCount(), static_cast<int32_t>(setBits.size()));
  // The rank and the bit number must map back to each other for every set bit.
  for (size_t position = 0; position < setBits.size(); ++position) {
    EXPECT_EQ(bits.GetBitNoByBitPosition(int32_t(position)), setBits[position]);
    EXPECT_EQ(bits.GetBitPositionByBitNo(setBits[position]), int32_t(position));
  }
  std::vector<int32_t> forward;
  int32_t found = -1;
  // Walks forward from a restart, each step starting after the bit last found.
  for (bool more = bits.Find(true, true, found, -1); more; more = bits.Find(false, true, found, found))
    forward.push_back(found);
  EXPECT_EQ(forward, setBits);
  std::vector<int32_t> backward;
  for (bool more = bits.Find(true, false, found, -1); more; more = bits.Find(false, false, found, found))
    backward.insert(backward.begin(), found);
  EXPECT_EQ(backward, setBits);
}

TEST(KDBBitsArray, FollowsRandomChangesAndResizes) {
  std::mt19937 random(5);
  TKDBBitsArray bits;
  std::vector<bool> model;
  // The sizes shrink as well as grow (200 to 77, then 0), which covers the recount after a shrink
  // and the empty array. model.resize keeps the old bits, as SetSize does.
  for (const int32_t size : {13, 64, 200, 77, 0, 9, 130}) {
    bits.SetSize(size);
    model.resize(size_t(size), false);
    for (int32_t step = 0; step < size * 2; ++step) {
      const auto bit = static_cast<int32_t>(random() % uint32_t(size));
      // About two of three writes set the bit, so the count goes both up and down.
      const bool value = random() % 3 != 0;
      bits.SetBit(bit, value);
      model[size_t(bit)] = value;
    }
    ExpectSameAs(bits, model);
  }
  bits.SetAllBits();
  std::fill(model.begin(), model.end(), true);
  ExpectSameAs(bits, model);
  bits.SetSize(140);  // growing adds cleared bits
  model.resize(140, false);
  ExpectSameAs(bits, model);
}

// Unions and differences of arrays of other sizes (a shorter one leaves the rest alone, a
// longer one grows the union), bits in the last partial byte included.
TEST(KDBBitsArray, UnitesAndSubtractsArraysOfOtherSizes) {
  std::mt19937 random(7);
  auto randomBits = [&](int32_t size, std::vector<bool>& model) {
    TKDBBitsArray bits;
    bits.SetSize(size);
    model.assign(size_t(size), false);
    for (int32_t bit = 0; bit < size; ++bit)
      if (random() % 2 != 0) {
        bits.SetBit(bit, true);
        model[size_t(bit)] = true;
      }
    return bits;
  };
  // The pairs cover a shorter Other, a longer Other that grows the union, equal whole-byte sizes,
  // and an empty array.
  for (const auto& [first, second] : std::vector<std::pair<int32_t, int32_t>>{{70, 13}, {13, 70}, {64, 64}, {0, 9}}) {
    std::vector<bool> model, otherModel;
    TKDBBitsArray bits = randomBits(first, model);
    const TKDBBitsArray other = randomBits(second, otherModel);
    TKDBBitsArray united = bits;
    united.Unite(other);
    std::vector<bool> unitedModel = model;
    unitedModel.resize(std::max(model.size(), otherModel.size()), false);
    for (size_t i = 0; i < otherModel.size(); ++i) unitedModel[i] = unitedModel[i] || otherModel[i];
    ExpectSameAs(united, unitedModel);
    bits.Subtract(other);
    // Subtraction only affects the common length; the model's bits past it stay as they are.
    for (size_t i = 0; i < std::min(model.size(), otherModel.size()); ++i) model[i] = model[i] && !otherModel[i];
    ExpectSameAs(bits, model);
  }
}

TEST(KDBBitsArray, RefusesBitsOutsideTheArray) {
  TKDBBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(3, true);
  // With one bit set, GetBitNoByBitPosition(1) is refused, yet its message reports the bit count,
  // 10.
  const struct {
    std::function<void()> Call;
    TKDBRaised Raised;
  } cases[] = {
      {[&] { bits.GetBit(10); }, {10394, "Invalid bit no = 10, number of bits = 10 - Native error: 10394"}},
      {[&] { bits.SetBit(-1, true); }, {10395, "Invalid bit no = -1, number of bits = 10 - Native error: 10395"}},
      {[&] { bits.GetBitNoByBitPosition(1); }, {10428, "Invalid bit no = 1, number of bits = 10 - Native error: 10428"}},
      {[&] { bits.GetBitPositionByBitNo(12); }, {10429, "Invalid bit no = 12, number of bits = 10 - Native error: 10429"}},
  };
  for (const auto& c : cases) EXPECT_EQ(KDBRaisedBy(c.Call), c.Raised);
  int32_t found = -1;
  // FindBit finds clear bits too: bit 0 is the first clear one, and bit 3 the only set one.
  ASSERT_TRUE(bits.FindBit(false, found));
  EXPECT_EQ(found, 0);
  ASSERT_TRUE(bits.FindBit(true, found));
  EXPECT_EQ(found, 3);
}

TEST(KDBBitsArray, ComesBackFromItsStoredFormAndRefusesDamagedOnes) {
  TKDBBitsArray bits;
  bits.SetSize(12);
  bits.SetBit(0, true);
  bits.SetBit(11, true);
  TKDBMemoryStream stream;
  bits.SaveToStream(stream);
  const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
  // The header holds 12 and 2 in little-endian order. Then come bit 0 as 0x01 in byte 0 and bit 11
  // as bit 3 of byte 1, 0x08.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stream.Size()), (std::vector<uint8_t>{12, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x08}));
  stream.SetPosition(0);
  TKDBBitsArray loaded;
  loaded.LoadFromStream(stream);
  ExpectSameAs(loaded, {true, false, false, false, false, false, false, false, false, false, false, true});

  // Each damaged form fails a different check: the recount of set bits, a bit past 12 in the last
  // byte (0x18 >> 4 is 1), and 65535 bits needing 8192 bytes where only 1 remains.
  for (const std::vector<uint8_t>& damaged : std::vector<std::vector<uint8_t>>{
           {12, 0, 0, 0, 3, 0, 0, 0, 0x01, 0x08},   // three set bits announced, two stored
           {12, 0, 0, 0, 3, 0, 0, 0, 0x01, 0x18},   // a set bit beyond the count
           {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x01},    // more bits announced than stored
       }) {
    TKDBMemoryStream source;
    source.WriteBuffer(damaged.data(), int32_t(damaged.size()));
    source.SetPosition(0);
    EXPECT_EQ(KDBRaisedBy([&] { loaded.LoadFromStream(source); }).Code, 10711);
  }
  EXPECT_EQ(loaded.NonZeroBitCount(), 2);  // a refused load changes nothing
}

}  // namespace
