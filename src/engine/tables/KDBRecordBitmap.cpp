#include "engine/tables/KDBRecordBitmap.h"

#include "engine/base/KDBException.h"

TKDBRecordBitmap::TKDBRecordBitmap(const TKDBPhysicalOrder* table) : LTable(table) {
  if (table == nullptr) throw EKDBException(KDBErrBitmapWithoutTable);
}

void TKDBRecordBitmap::Clear() {
  FActive = false;
  FBitmap.SetSize(0);
}

void TKDBRecordBitmap::SetRecordVisible(TKDBPageItemID recordID, bool visible) {
  if (FIndexBased) return Clear();
  const int32_t bit = BitOf(recordID);
  if (bit >= FBitmap.BitCount()) FBitmap.SetSize(bit + 1);
  FBitmap.SetBit(bit, visible);
}

bool TKDBRecordBitmap::IsRecordVisible(TKDBPageItemID recordID) const {
  const int32_t bit = BitOf(recordID);
  return bit < FBitmap.BitCount() && FBitmap.GetBit(bit);
}

int64_t TKDBRecordBitmap::GetRecNoByRecordID(TKDBPageItemID recordID) const {
  const int32_t bit = BitOf(recordID);
  if (bit >= FBitmap.BitCount()) return -1;
  return static_cast<int64_t>(FBitmap.GetBitPositionByBitNo(bit)) + 1;
}

TKDBPageItemID TKDBRecordBitmap::GetRecordIDByRecNo(int64_t recNo) const {
  return LTable->PhysicalRecNoToRecordID(FBitmap.GetBitNoByBitPosition(static_cast<int32_t>(recNo - 1)));
}

bool TKDBRecordBitmap::FindRecord(bool restart, bool goForward, TKDBPageItemID curRecordID,
                                  TKDBPageItemID& foundRecordID) const {
  int32_t found = -1;
  if (!FBitmap.Find(restart, goForward, found, restart ? -1 : BitOf(curRecordID))) return false;
  foundRecordID = LTable->PhysicalRecNoToRecordID(found);
  return true;
}
