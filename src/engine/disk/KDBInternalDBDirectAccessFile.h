#pragma once
// An internal file of fixed size read, written and byte-locked directly in the database file,
// past the page cache: every process sees its contents at once. Its size is fixed when it is
// created; its pages are never enciphered.
//
// Its chain is created by the system session (-2) and reaches the file with that session's
// commit; direct writes before that commit would be overwritten by it.

#include <cstddef>
#include <cstdint>
#include <vector>

class TKDBDiskPageManager;

class TKDBInternalDBDirectAccessFile {
 public:
  TKDBInternalDBDirectAccessFile(TKDBDiskPageManager& pageManager, uint16_t pageTypeID);

  // Adds the chain for size bytes in the system session and opens the file on it; 20157 when
  // the file is open. Answers the start page.
  int32_t CreateFile(int32_t size);
  // Reads the size and walks the chain (20155 for a page of another type). A chain shorter than
  // the size needs limits the size to what its pages hold.
  void OpenFile(int32_t startPageNo);
  void CloseFile();
  // Removes every page of the chain starting at startPageNo in the system session.
  void DeleteFile(int32_t startPageNo);

  int32_t GetSize() const;
  // Transfers count bytes at position, up to the end of the chain. 20159 for a position beyond
  // the size; 20158 for a write past the size.
  void ReadBuffer(void* buffer, int32_t count, int32_t position);
  void WriteBuffer(const void* buffer, int32_t count, int32_t position);

  // Byte locks on the file byte byteNo (20159 beyond the size). A region of byteCount <= 0 is
  // never locked.
  bool LockByte(int32_t byteNo);
  bool UnlockByte(int32_t byteNo);
  bool IsByteLocked(int32_t byteNo);
  bool IsRegionLocked(int32_t byteNo, int32_t byteCount);
  // The byte lock on the first byte of the start page.
  bool LockFile();
  bool UnlockFile();

  bool IsOpened() const { return FStartPageNo != -1; }
  int32_t StartPageNo() const { return FStartPageNo; }
  // The pages of the chain, in order.
  const std::vector<int32_t>& FilePages() const { return FFilePages; }

 private:
  // Where a file byte lives: the index into FFilePages and the offset inside that page.
  struct TKDBFilePosition {
    size_t PageIndex;
    int32_t Offset;
  };

  void CheckOpened(const char* operation) const;
  // 20159 for a position beyond the size.
  TKDBFilePosition LocatePosition(int32_t position) const;
  // The locatable byte byteNo (20159 when it is not inside the file).
  TKDBFilePosition LocateByte(int32_t byteNo) const;
  // Calls transfer (page, offset, count, done) for each piece of [position, position + count)
  // inside the chain; answers the bytes covered.
  template <typename TTransfer>
  int32_t ForEachPiece(int32_t position, int32_t count, TTransfer&& transfer) const;
  std::vector<int32_t> WalkChain(int32_t startPageNo, int32_t maxPages) const;

  TKDBDiskPageManager& LPageManager;
  int32_t FStartPageNo = -1;
  uint16_t FPageTypeID;
  int32_t FFileSize = 0;
  std::vector<int32_t> FFilePages;
};
